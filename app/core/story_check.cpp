#include "app/core/story_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/scene_object.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/saved_progress.h"
#include "levels/level1.h"
#include "levels/level2.h"
#include "levels/level3.h"
#include "levels/level4.h"
#include "levels/level5.h"

namespace crossroads {

namespace {

std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text.empty() ? "nothing" : text;
}

template <class T>
bool IsPrefix(const std::vector<T>& got, const std::vector<T>& whole) {
  if (got.size() > whole.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (!(got[i] == whole[i])) return false;
  }
  return true;
}

// The scripted level's event counter, read through a reference that empties with the level.
template <class L>
bool BindTo(const engine::SceneObject& level, std::function<std::optional<int>()>& out) {
  L* controller = level.GetComponentInChildren<L>();
  if (!controller) return false;
  out = [ref = engine::Ref<L>(controller)]() -> std::optional<int> {
    if (L* c = ref.get()) return c->curEventId;
    return std::nullopt;
  };
  return true;
}

// The first part of an object's placement that is not finite, or nullptr. A NaN or an infinity
// in any part carries into the sum; the parts are named only once the sum says one is bad.
const char* NonFinitePart(const engine::SceneObject& o) {
  const engine::Vec3& p = o.localPosition();
  const engine::Quat& r = o.localRotation();
  const engine::Vec3& s = o.localScale();
  const double sum = double{p.x} + p.y + p.z + r.w + r.x + r.y + r.z + s.x + s.y + s.z;
  if (std::isfinite(sum)) return nullptr;
  if (!engine::IsFinite(p)) return "local position";
  if (!engine::IsFinite(r)) return "local rotation";
  return "local scale";
}

// The first object of the tree, depth first, whose placement is not finite (run every frame
// over every object: kept to plain loops).
const engine::SceneObject* FirstNonFinite(const engine::SceneObject& o, const char*& part) {
  if ((part = NonFinitePart(o))) return &o;
  const auto& children = o.children();
  engine::SceneObject* const* child = children.data();
  for (std::size_t i = 0, n = children.size(); i < n; ++i) {
    if (const engine::SceneObject* bad = FirstNonFinite(*child[i], part)) return bad;
  }
  return nullptr;
}

}  // namespace

StoryCheck::StoryCheck(engine::World& world) : world_(world) { BeginLevel(); }

void StoryCheck::Fail(const std::string& what) {
  if (fault_.empty()) fault_ = "level " + std::to_string(current_.level + 1) + ": " + what;
}

void StoryCheck::BeginLevel() {
  current_ = LevelRecord{};
  const Game* game = Game::Instance;
  if (!game) {
    Fail("no Game in the main scene");
    return;
  }
  current_.level = game->level();
  current_.tallyBefore = world_.prefs().GetInt(saved::VerdictKey(game->characterId()));
  current_.bookedBefore = world_.prefs().GetInt(saved::BookedKey(game->characterId()));
}

void StoryCheck::See(const engine::TraceEvent& record) {
  const std::string_view type = record.type;
  if (type == "scene" && record.Int("reload") > 0) {
    CheckLevel(true);
    ++levelsChecked_;
    BeginLevel();
  } else if (type == "analytics") {
    current_.analytics.emplace_back(std::string(record.Text("status")), std::string(record.Text("name")));
    if (record.Text("status") == "complete") current_.ended = true;
  } else if (type == "prefs") {
    const std::string_view key = record.Text("key");
    current_.writes.emplace_back(std::string(key), static_cast<int>(record.Int("value")));
    if (key.starts_with("chGood") && Game::Instance) current_.verdict = Game::Instance->chooseGood > 0.0f;
  } else if (type == "meter") {
    const double value = record.Real("value");
    if (!(value >= -1.0 && value <= 1.0)) Fail("the meter reads " + std::to_string(value) + " after an answer");
  }
}

void StoryCheck::Stop() { CheckLevel(false); }

void StoryCheck::CheckLevel(bool whole) {
  const int level = current_.level;
  const std::string name = std::to_string(level);
  const int character = level / saved::kLevelsPerCharacter;
  const int characterLevel = level % saved::kLevelsPerCharacter;

  // Progression events: start, then complete, both named after the level.
  const std::vector<std::pair<std::string, std::string>> events = {{"start", name}, {"complete", name}};
  if (whole ? current_.analytics != events : !IsPrefix(current_.analytics, events)) {
    std::vector<std::string> got;
    for (const auto& [status, n] : current_.analytics) got.push_back(status + " \"" + n + "\"");
    Fail("analytics sent " + Join(got) + "; expected start \"" + name + "\", complete \"" + name + "\"");
    return;
  }

  // Writes: the verdict with its record (none when the story's last level was booked before:
  // a relaunch after the story changes no verdict), the upgrade slot (not after a gallery),
  // then the next level.
  const bool bookedBefore = (current_.bookedBefore & saved::BookedBit(characterLevel)) != 0;
  const bool rebookNothing = bookedBefore && level == saved::kLastLevel;
  std::vector<std::string> expected;
  if (!rebookNothing) expected = {saved::VerdictKey(character), saved::BookedKey(character)};
  if (characterLevel < saved::kUpgradeSlots) expected.push_back(saved::UpgradeKey(characterLevel));
  expected.push_back(saved::kLevelKey);
  std::vector<std::string> keys;
  for (const auto& write : current_.writes) keys.push_back(write.first);
  if (whole ? keys != expected : !IsPrefix(keys, expected)) {
    Fail("prefs writes " + Join(keys) + "; expected " + Join(expected));
    return;
  }
  if (!current_.verdict) return;  // nothing booked yet
  const bool good = *current_.verdict;
  // The level counts once: a level booked before takes back what its earlier play added.
  int tally = std::clamp(current_.tallyBefore, -saved::kLevelsPerCharacter, saved::kLevelsPerCharacter);
  if (bookedBefore) tally -= (current_.bookedBefore & saved::GoodBit(characterLevel)) != 0 ? 1 : -1;
  tally = std::clamp(tally + (good ? 1 : -1), -saved::kLevelsPerCharacter, saved::kLevelsPerCharacter);
  std::int32_t record = current_.bookedBefore | saved::BookedBit(characterLevel);
  record = good ? (record | saved::GoodBit(characterLevel)) : (record & ~saved::GoodBit(characterLevel));
  for (const auto& [key, value] : current_.writes) {
    if (key == saved::VerdictKey(character)) {
      if (value != tally) {
        Fail(key + " went from " + std::to_string(current_.tallyBefore) + " to " + std::to_string(value) + " for a " +
             (good ? "good" : "bad") + " meter; expected " + std::to_string(tally));
      }
    } else if (key == saved::BookedKey(character)) {
      if (value != record) Fail(key + " = " + std::to_string(value) + "; expected " + std::to_string(record));
    } else if (key == saved::kLevelKey) {
      if (value != level + 1) Fail("saved level " + std::to_string(value) + "; expected " + std::to_string(level + 1));
    } else if (value != (good ? 1 : 0)) {
      Fail(key + " = " + std::to_string(value) + " for a " + (good ? "good" : "bad") + " verdict");
    }
  }
}

void StoryCheck::BindController() {
  current_.bound = true;
  const Game* game = Game::Instance;
  const engine::SceneObject* level = game ? game->levelObject() : nullptr;
  if (!level) return;
  auto& out = current_.eventId;
  // The event-list level keeps its own counters per controller: only scripted levels count.
  BindTo<Level1>(*level, out) || BindTo<Level2>(*level, out) || BindTo<Level3>(*level, out) ||
      BindTo<Level4>(*level, out) || BindTo<Level5>(*level, out);
}

void StoryCheck::AfterFrame() {
  const Game* game = Game::Instance;
  if (!game) {
    Fail("no Game in the main scene");
    return;
  }
  if (!(game->chooseGood >= -1.0f && game->chooseGood <= 1.0f)) {
    Fail("the meter reads " + std::to_string(game->chooseGood));
  }
  if (!current_.bound) BindController();
  if (!current_.ended && current_.eventId) {
    if (const std::optional<int> event = current_.eventId(); event && *event != game->curStage) {
      Fail("Game's stage " + std::to_string(game->curStage) + " but the level's event " + std::to_string(*event));
    }
  }
  CheckTransforms();
}

void StoryCheck::CheckTransforms() {
  if (!fault_.empty()) return;
  // Local placements only: world placements compose from them, so they are finite too.
  const char* part = nullptr;
  const engine::SceneObject* bad = nullptr;
  world_.ForEachRoot([&](const engine::SceneObject& root) {
    if (!bad) bad = FirstNonFinite(root, part);
  });
  if (bad) Fail("not a number in the " + std::string(part) + " of " + bad->Path());
}

}  // namespace crossroads
