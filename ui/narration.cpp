/*
 * Looks up a level's authored words by event and answer number, with each index checked so that
 * gaps in the content give an empty string instead of an out-of-range read.
 */
#include "ui/narration.h"

#include "engine/content.h"  // the field codecs for Describe
#include "engine/scene_object.h"
#include "game/game.h"

namespace crossroads {

namespace {

// Returns a copy. With two titles, index 1 gives the second, while 2 or -1 gives "".
std::string Entry(const std::vector<std::string>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : std::string();
}

}  // namespace

// Looked up afresh on each call, so the result follows Game's current level object; callers
// shouldn't hold on to the pointer across levels.
const Narration* Narration::OfLevel() {
  const Game* game = Game::Instance;
  const engine::SceneObject* level = game ? game->levelObject() : nullptr;
  return level ? level->GetComponent<Narration>() : nullptr;
}

std::string Narration::Event(int event) const { return Entry(events, event); }

std::string Narration::Title(int event) const { return Entry(titles, event); }

std::string Narration::Outcome(int event, int answer) const {
  // Only the outer list is checked here; Entry checks the answer.
  if (event < 0 || event >= static_cast<int>(outcomes.size())) return {};
  return Entry(outcomes[static_cast<std::size_t>(event)], answer);
}

void Narration::Describe(engine::Schema<Narration>& schema) {
  schema.Field("text", &Narration::text).Field("events", &Narration::events)
      .Field("titles", &Narration::titles)
      .Field("outcomes", &Narration::outcomes);
}

}  // namespace crossroads
