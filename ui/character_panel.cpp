/*
 * Fills the character gallery from the verdicts held in prefs. Init starts one sequence that marks
 * the entries of earlier characters, plays the current one's print, waits, and then either unlocks
 * the following entry or shows the story-complete object. The character number comes from Game, or
 * is 0 when there is no Game.
 */
#include "ui/character_panel.h"

#include "engine/content.h"  // the field codecs for Describe
#include "engine/log.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/saved_progress.h"
#include "ui/new_character.h"

namespace crossroads {

namespace {
// The last character whose gallery unlocks a next one.
constexpr int kLastUnlockingCharacter = saved::kCharacters - 2;
}  // namespace

void CharacterPanel::Init() {
  // Shown first: a sequence does not run on a hidden object.
  object().SetActive(true);
  StartSequence(InitAnim());
}

engine::Sequence CharacterPanel::InitAnim() {
  const int current = Game::Instance ? Game::Instance->characterId() : 0;
  characterId_ = current;
  engine::Prefs& prefs = world().prefs();
  const int count = static_cast<int>(characters.size());
  // A number past the list only warns. With 4 entries and character 5, the loop below still fills
  // entries 0 to 3, because the lookup gives null for the rest.
  if (current >= count) {
    engine::Log::Warning("ui", object().Path() + ": CharacterPanel: character " + std::to_string(current) +
                                   " has no gallery entry; showing the " + std::to_string(count) + " there are");
  }
  auto entry = [&](int i) -> NewCharacter* {
    return i >= 0 && i < count ? characters[static_cast<std::size_t>(i)].get() : nullptr;
  };
  // A tally of zero or less counts as bad.
  auto good = [&](int i) { return prefs.GetInt(saved::VerdictKey(i)) > 0; };

  if (world().trace().Enabled()) {
    std::vector<int> tallies;
    for (int i = 0; i <= current; ++i) tallies.push_back(prefs.GetInt(saved::VerdictKey(i)));
    world().trace().Record("gallery", {{"op", "show"}, {"character", current}, {"tallies", std::span<const int>(tallies)}});
  }
  for (int i = 0; i < current; ++i) {
    if (NewCharacter* finished = entry(i)) finished->SetComplete(good(i));
  }
  if (NewCharacter* justFinished = entry(current)) justFinished->Complete(good(current));

  // This wait is in game time, so it does not advance while the time scale is 0.
  co_await engine::WaitScaled(2.0);

  // Null past the last unlocking character, and also when the following entry is absent, so a
  // short list ends the story too.
  NewCharacter* next = current <= kLastUnlockingCharacter ? entry(current + 1) : nullptr;
  if (next) {
    next->Unlock();
    if (world().trace().Enabled()) world().trace().Record("gallery", {{"op", "unlock"}, {"character", current}, {"entry", current + 1}});
  } else {
    // The last character's gallery unlocks nothing: the story is over.
    if (storyComplete) storyComplete->SetActive(true);
    if (world().trace().Enabled()) world().trace().Record("gallery", {{"op", "end"}, {"character", current}});
  }
}

void CharacterPanel::Describe(engine::Schema<CharacterPanel>& schema) {
  schema.Field("characters", &CharacterPanel::characters)
      .Field("storyComplete", &CharacterPanel::storyComplete)
      .Op("Init", &CharacterPanel::Init);
}

}  // namespace crossroads
