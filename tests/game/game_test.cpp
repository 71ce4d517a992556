// Game controller, saved progress and analytics: the level chosen from the store, the choice
// meter, the verdict, the handler lists and the emojis, on the main scene of the content.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "actors/character.h"
#include "engine/world.h"
#include "engine/prefs.h"
#include "game/game.h"
#include "game/game_analytica.h"
#include "game/level_handler.h"
#include "game/saved_progress.h"
#include "support/game_world.h"
#include "ui/upgrades.h"

namespace {

using crossroads::Game;
using game_test::GameWorld;
namespace fs = std::filesystem;

// A content folder with a main scene holding only Game and `count` one-object level templates.
fs::path TemplateContent(int count) {
  // The count is part of the folder name, so runs with 3 and 5 templates keep separate folders. A
  // second run with the same count reuses the folder and overwrites its files.
  const fs::path dir = fs::path(::testing::TempDir()) / ("crossroads_templates_" + std::to_string(count));
  fs::create_directories(dir / "levels");
  nlohmann::json levels = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    const std::string path = "levels/t" + std::to_string(i) + ".json";
    // The temporary stream closes at the end of the statement, so the template is on disk before a
    // world reads it.
    std::ofstream(dir / path) << nlohmann::json{{"name", "T" + std::to_string(i)}}.dump();
    levels.push_back(path);
  }
  nlohmann::json game = nlohmann::json::object();
  game["type"] = "Game";
  game["levels"] = levels;
  nlohmann::json holder = nlohmann::json::object();
  holder["name"] = "Game";
  // json::array keeps the single component as a one-element list, which is the shape that
  // "components" needs.
  holder["components"] = nlohmann::json::array({game});
  nlohmann::json main = nlohmann::json::object();
  main["name"] = "Main";
  main["children"] = nlohmann::json::array({holder});
  std::ofstream(dir / "main.json") << main.dump();
  return dir;
}

// One stored level and what the game must make of it. A `stored` of -1 means that the key is left
// out of the prefs, not that -1 is written.
struct TemplateCase {
  int stored;
  int templates;
  const char* played;
  int characterLevel;
  int characterId;
};

TEST(GameLevel, StoredLevelPicksTemplateCharacterAndLevel) {
  // The template is the level modulo the number of templates; a character has five levels. Stored
  // 7 with 5 templates: 7 % 5 = 2 gives T2, 7 / 5 = 1 is the character and 7 % 5 = 2 its level.
  // Stored 2147483647 with 3 templates is played as 19: 19 % 3 = 1 gives T1, character 3, level 4.
  const TemplateCase cases[] = {
      {-1, 5, "T0", 0, 0},  // no key at all
      {7, 5, "T2", 2, 1},
      {12, 3, "T0", 2, 2},
      {-3, 2, "T0", 0, 0},  // never written by the game: played as the first level
      // Beyond the story's last level (19): played as that level, never overflowing.
      {20, 5, "T4", 4, 3},
      {2147483644, 5, "T4", 4, 3},
      {2147483647, 3, "T1", 4, 3},
  };
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored) + " with " + std::to_string(c.templates) + " templates");
    std::map<std::string, int> prefs;
    if (c.stored != -1) prefs["level"] = c.stored;
    // No step follows: the level must already be chosen when the world has been built.
    GameWorld w(prefs, true, TemplateContent(c.templates).string());
    ASSERT_NE(Game::Instance, nullptr);
    ASSERT_NE(Game::Instance->levelObject(), nullptr);
    EXPECT_EQ(Game::Instance->levelObject()->name(), c.played);
    EXPECT_EQ(Game::Instance->characterLevel(), c.characterLevel);
    EXPECT_EQ(Game::Instance->characterId(), c.characterId);
  }
}

TEST(GameLevel, FirstLevelStartsWithDigitZeroAndTheNextWithOne) {
  for (int level : {0, 1, 12}) {
    // A new world for each level gives an empty event list, so a size of one after the first frame
    // shows that the start is reported exactly once.
    GameWorld w({{"level", level}});
    w.Step();
    const auto& events = w.world().analytics().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, engine::ProgressionStatus::start);
    EXPECT_EQ(events[0].name, std::to_string(level));
  }
}

// `meter[i]` is the value expected after `answers[i]`, so both lists need the same length; the
// test indexes one by the other.
struct MeterCase {
  const char* name;
  std::vector<std::pair<int, int>> answers;  // (stage, answer)
  std::vector<float> meter;
};

TEST(GameMeter, StepsByStageAndClamps) {
  // Answer 0 adds the step and another id subtracts it. The step is 0.2 at stage 0, 0.4 at stage 1
  // and 1.0 at stages 2 and 3. For "0,1,0": 0 + 0.2 = 0.2, then 0.2 - 0.4 = -0.2, then -0.2 + 1.0
  // = 0.8. In the second row 0.6 + 1.0 = 1.6 is held at 1.
  const MeterCase cases[] = {
      {"0,1,0", {{0, 0}, {1, 1}, {2, 0}}, {0.2f, -0.2f, 0.8f}},
      {"0,0,0 clamps at 1", {{0, 0}, {1, 0}, {2, 0}}, {0.2f, 0.6f, 1.0f}},
      {"1,1,1 clamps at -1", {{0, 1}, {1, 1}, {2, 1}}, {-0.2f, -0.6f, -1.0f}},
      {"0 then 1 at stage 0 is exactly 0", {{0, 0}, {0, 1}}, {0.2f, 0.0f}},
      {"a late stage and another id", {{5, 7}, {3, 0}}, {-1.0f, 0.0f}},
  };
  for (const MeterCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld w;  // before the first frame: no OnChooseClick handler is subscribed yet
    Game& game = *Game::Instance;
    ASSERT_TRUE(game.OnChooseClick.Empty());
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      // With no handler subscribed nothing moves the stage on, so the test sets it before each
      // answer.
      game.curStage = c.answers[i].first;
      game.OnChoose_BtnClick(c.answers[i].second);
      EXPECT_EQ(game.chooseId(), c.answers[i].second);
      EXPECT_FLOAT_EQ(game.chooseGood, c.meter[i]) << "after answer " << i;
    }
    // This comparison is exact because the verdict depends on it: a meter of exactly zero counts
    // as bad, while a tiny positive remainder would not be zero.
    EXPECT_EQ(game.chooseGood == 0.0f, c.meter.back() == 0.0f);
    // The mood meter is shown and slides to the meter, even with no handler.
    EXPECT_TRUE(w.world().FindRoot("Main")->Find("HUD/MoodMeter/Panel")->activeSelf());
    EXPECT_EQ(w.Of("meter").size(), c.answers.size());
    EXPECT_TRUE(w.errors.empty()) << w.errors.front();
  }
}

TEST(GameMeter, HandlerThatChangesStageSelectsTheStep) {
  GameWorld w;
  struct Advancer {
    void Run() { Game::Instance->NextStage(); }
  } advancer;
  Game& game = *Game::Instance;
  // The step is picked after the handlers have run. The handler moves the stage from 0 to 1, so
  // the answer adds 0.4 instead of the 0.2 of stage 0.
  game.OnChooseClick.Add(&advancer, &Advancer::Run);
  game.OnChoose_BtnClick(0);
  EXPECT_EQ(game.curStage, 1);
  EXPECT_FLOAT_EQ(game.chooseGood, 0.4f);
  // The list refers to a local object, so the subscription is taken back before that object goes
  // out of scope.
  game.OnChooseClick.Remove(&advancer, &Advancer::Run);
}

TEST(GameVerdict, MeterOfExactlyZeroBooksBadAndShowsTheBadUpgrade) {
  // The tally starts at 2 with no record of a booked level, so a bad verdict counts as a first
  // booking and takes one off: 2 - 1 = 1.
  GameWorld w({{"chGood0", 2}});
  Game& game = *Game::Instance;
  // Both answers fall in stage 0, as no handler advances it: 0.2 - 0.2 leaves exactly 0.
  game.OnChoose_BtnClick(0);
  game.OnChoose_BtnClick(1);
  ASSERT_EQ(game.chooseGood, 0.0f);
  game.EndLevel();
  EXPECT_EQ(w.world().prefs().GetInt("chGood0"), 1);
  // No handler moved the stage, so this one step comes from EndLevel itself.
  EXPECT_EQ(game.curStage, 1);
  const auto analytics = w.world().analytics().events();
  ASSERT_FALSE(analytics.empty());
  EXPECT_EQ(analytics.back().status, engine::ProgressionStatus::complete);
  EXPECT_EQ(analytics.back().name, "0");

  ASSERT_TRUE(w.StepUntil([&] { return !w.Of("upgrade").empty(); }));
  EXPECT_FALSE(crossroads::Upgrades::Instance->isGood);
  engine::SceneObject* reveal = w.world().FindRoot("Main")->Find("HUD/UpgradeReveal");
  EXPECT_TRUE(reveal->activeSelf());
  EXPECT_TRUE(reveal->Find("Bad0")->activeSelf());
  EXPECT_FALSE(reveal->Find("Good0")->activeSelf());
  EXPECT_TRUE(w.Of("gallery").empty());
}

TEST(GameVerdict, FifthLevelOfACharacterEndsInTheGallery) {
  // Level 9 is character 1 (9 / 5) at its level 4 (9 % 5), the last of its five. That is why the
  // gallery follows and not an upgrade.
  GameWorld w({{"level", 9}});
  Game& game = *Game::Instance;
  // One answer 0 leaves the meter at 0.2, a good verdict, and the missing tally counts as 0, so
  // `chGood1` becomes 1.
  game.OnChoose_BtnClick(0);
  game.EndLevel();
  EXPECT_EQ(w.world().prefs().GetInt("chGood1"), 1);
  ASSERT_TRUE(w.StepUntil([&] { return !w.Of("gallery").empty(); }));
  EXPECT_TRUE(w.Of("upgrade").empty());
  EXPECT_EQ(w.Of("gallery")[0]["character"], 1);
}

TEST(GameTransition, WaitsThreeScaledSecondsOnlyAfterAnUpgrade) {
  for (bool afterUpgrade : {true, false}) {
    SCOPED_TRACE(afterUpgrade ? "after the upgrade" : "after the gallery");
    GameWorld w;
    w.Step(30);  // past the level's fade-out: time runs
    const double start = w.world().clock().scaledTime();
    afterUpgrade ? Game::Instance->EndLevelAfterUpgrade() : Game::Instance->EndLevelAfterNewCharacter();
    // The level's opening fade has left records too, so the condition looks at the latest one and
    // waits for it to be a fade-in.
    ASSERT_TRUE(w.StepUntil([&] { return !w.Of("fade").empty() && w.Of("fade").back()["kind"] == "fadingIn"; }));
    EXPECT_NEAR(w.world().clock().scaledTime() - start, afterUpgrade ? 3.0 : 0.0, 0.02);
    // The next level is not stored yet when the fade begins; it is found in the prefs once the
    // reload has happened.
    EXPECT_FALSE(w.world().prefs().HasKey("level"));
    ASSERT_TRUE(w.StepUntil([&] { return w.world().reloadCount() == 1; }));
    EXPECT_EQ(w.world().prefs().GetInt("level"), 1);
    EXPECT_EQ(Game::Instance->level(), 1);
    EXPECT_EQ(w.world().clock().timeScale(), 0.0f);  // the next level starts frozen
  }
}

TEST(GameEmoji, AngryWithScaleSpawnsTwoUnitsUpScaled) {
  GameWorld w;
  engine::SceneObject* neighbour = Game::Instance->levelObject()->Find("Neighbour");
  auto* character = neighbour->GetComponent<crossroads::Character>();
  // The character stands at height 0, so the emoji's expected y of 2 is exactly the offset. The
  // second emoji is requested without a scale and must keep 1.
  neighbour->SetPosition({1.0f, 0.0f, 5.0f});
  Game::Instance->EmojiAngry(character, 1.3f);
  Game::Instance->EmojiHappy(character);
  engine::SceneObject* angry = w.world().FindRoot("EmojiAngry");
  ASSERT_NE(angry, nullptr);
  const engine::Vec3 at = angry->position();
  EXPECT_FLOAT_EQ(at.x, 1.0f);
  EXPECT_FLOAT_EQ(at.y, 2.0f);
  EXPECT_FLOAT_EQ(at.z, 5.0f);
  EXPECT_FLOAT_EQ(angry->localScale().x, 1.3f);
  EXPECT_FLOAT_EQ(angry->localScale().z, 1.3f);
  ASSERT_NE(w.world().FindRoot("EmojiHappy"), nullptr);
  EXPECT_FLOAT_EQ(w.world().FindRoot("EmojiHappy")->localScale().y, 1.0f);
}

TEST(GameAnalytica, ClientInitialisedOnceAcrossReloads) {
  GameWorld w;
  w.Step(30);
  Game::Instance->EndLevelAfterNewCharacter();
  ASSERT_TRUE(w.StepUntil([&] { return w.world().reloadCount() == 1; }));
  // One more frame lets the reloaded scene run, so a second initialisation in its first frame
  // would show up in the count.
  w.Step();
  EXPECT_EQ(w.world().analytics().initializeCount(), 1);
  ASSERT_NE(crossroads::GameAnalytica::Instance, nullptr);
  EXPECT_TRUE(crossroads::GameAnalytica::Instance->object().Kept());
}

TEST(GameVerdict, AStoredLevelBeyondTheStoryEndsInTheLastGalleryOfFourCharacters) {
  // The stored value is played as level 19: character 3 (19 / 5) at level 4 (19 % 5). The tally of
  // 1 has no booking record, so the good verdict raises it to 2, and the three characters without
  // a key show 0.
  GameWorld w({{"level", 2147483647}, {"chGood3", 1}});
  EXPECT_EQ(Game::Instance->level(), 19);
  Game::Instance->OnChoose_BtnClick(0);
  Game::Instance->EndLevel();
  ASSERT_TRUE(w.StepUntil([&] { return !w.Of("gallery").empty(); }));
  EXPECT_EQ(w.Of("gallery")[0]["character"], 3);
  EXPECT_EQ(w.Of("gallery")[0]["tallies"], nlohmann::json::array({0, 0, 0, 2}));
}

TEST(SavedProgress, KeysArePlainDecimal) {
  // The exact spelling matters because progress is read back under these keys: a changed key would
  // find nothing stored.
  EXPECT_EQ(crossroads::saved::VerdictKey(0), "chGood0");
  EXPECT_EQ(crossroads::saved::VerdictKey(12), "chGood12");
  EXPECT_EQ(crossroads::saved::BookedKey(3), "chBooked3");
  EXPECT_EQ(crossroads::saved::UpgradeKey(3), "upg3");
}

// One call of BookLevel with the prefs before and after it. The record is a bit set with a booked
// bit and a good bit for each level of the character: 31 fills the booked bits of levels 0 to 4,
// and 31 << 5 their good bits.
struct BookCase {
  const char* name;
  int tally, record;  // before ("chGood", "chBooked"; -99: missing)
  int character, characterLevel;
  bool good;
  int tallyAfter, recordAfter;
  bool writes;
};

TEST(SavedProgress, EachLevelCountsOnceAndTheLastPlayCounts) {
  using crossroads::saved::BookedBit;
  using crossroads::saved::GoodBit;
  // A first booking moves the tally by 1; a replay that changes the verdict moves it by 2, as the
  // old vote is taken back: 1 - 2 = -1 and -3 + 2 = -1. Results stay within -5 to 5, so an old 9
  // ends at 5. The story's last level, character 3 at level 4, keeps its first verdict: booked
  // again, it changes nothing.
  const BookCase cases[] = {
      {"first booking", -99, -99, 0, 0, true, 1, BookedBit(0) | GoodBit(0), true},
      {"another level", 1, BookedBit(0) | GoodBit(0), 0, 1, false, 0, BookedBit(0) | GoodBit(0) | BookedBit(1), true},
      {"replay good to bad", 1, BookedBit(0) | GoodBit(0), 0, 0, false, -1, BookedBit(0), true},
      {"replay bad to good", -3, 7, 2, 1, true, -1, 7 | GoodBit(1), true},
      {"replay, same verdict", 5, 31 | (31 << 5), 1, 4, true, 5, 31 | (31 << 5), true},
      {"an old tally out of range", 9, -99, 0, 3, true, 5, BookedBit(3) | GoodBit(3), true},
      {"an old tally far below", -2147483647 - 1, -99, 0, 3, false, -5, BookedBit(3), true},
      {"other bits are kept", 0, 1 << 20, 0, 0, false, -1, (1 << 20) | BookedBit(0), true},
      {"the story's last level, first time", 2, 15, 3, 4, false, 1, 31, true},
      {"the story's last level, booked before", 1, 31, 3, 4, true, 1, 31, false},
  };
  for (const BookCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine::MemoryPrefs prefs;
    const std::string tallyKey = crossroads::saved::VerdictKey(c.character);
    const std::string recordKey = crossroads::saved::BookedKey(c.character);
    if (c.tally != -99) prefs.SetInt(tallyKey, c.tally);
    if (c.record != -99) prefs.SetInt(recordKey, c.record);
    int writes = 0;
    // The hook is set after the starting values are stored, so it counts the writes of BookLevel
    // alone.
    prefs.onSet = [&](const std::string&, std::int32_t) { ++writes; };
    EXPECT_EQ(crossroads::saved::BookLevel(prefs, c.character, c.characterLevel, c.good), c.tallyAfter);
    EXPECT_EQ(prefs.GetInt(tallyKey), c.writes ? c.tallyAfter : c.tally);
    EXPECT_EQ(prefs.GetInt(recordKey), c.recordAfter);
    // A booking writes both the tally and the record, even when a replay repeats the same verdict.
    EXPECT_EQ(writes, c.writes ? 2 : 0);
  }
}

// --- LevelHandler ---

struct Counter {
  // Several counters share one log, so it shows the order of calls across receivers.
  std::vector<std::string>* log;
  void A() { log->push_back("a"); }
  void B() { log->push_back("b"); }
};

TEST(LevelHandler, RunsInSubscriptionOrderAndRemovesByReceiverAndMethod) {
  std::vector<std::string> log;
  Counter first{&log};
  Counter second{&log};
  crossroads::LevelHandler handlers;
  handlers.Add(&first, &Counter::A);
  handlers.Add(&second, &Counter::B);
  handlers.Add(&first, &Counter::B);
  handlers.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b"}));

  // Only this pair of receiver and method goes: the other method of `first` and the same method of
  // `second` stay subscribed.
  handlers.Remove(&first, &Counter::B);
  handlers.Remove(&second, &Counter::A);  // never added: harmless
  log.clear();
  handlers.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(handlers.Count(), 2u);
}

TEST(LevelHandler, ChangesDuringARaiseTakeEffectAtTheNext) {
  crossroads::LevelHandler handlers;
  std::vector<std::string> log;
  Counter counter{&log};
  struct SelfRemover {
    crossroads::LevelHandler* list;
    Counter* counter;
    void Run() {
      list->Remove(this, &SelfRemover::Run);
      list->Add(counter, &Counter::A);
    }
  } remover{&handlers, &counter};
  handlers.Add(&remover, &SelfRemover::Run);
  // The handler removes itself and adds the counter while the list is being run. The log stays
  // empty because the new entry waits for the next raise, where the counter is called and the
  // remover no longer is.
  handlers.Invoke();
  EXPECT_TRUE(log.empty());
  handlers.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

}  // namespace
