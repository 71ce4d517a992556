// Level1 on the main scene of the real content, at a fixed frame time: the timing of the
// introductions, the event counter against Game's stage counter, the answers, the frozen choice
// of event 2, the skip handler, the unsubscription, and the check of the template.
#include <gtest/gtest.h>

#include "actors/character.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "levels/level1.h"
#include "support/game_world.h"
#include "support/level1_content.h"
#include "ui/ui_controller.h"

namespace {

using crossroads::Game;
using crossroads::Level1;
using crossroads::UIController;
using game_test::GameWorld;
using game_test::kFrame;
using nlohmann::json;

// Absorbs rounding when recorded times are subtracted.
constexpr double kEps = 1e-4;

// Each test gets a fresh world on the real content with empty prefs, so it starts at the first
// level. The tests drive it through steps and taps and then read the records that the world has
// collected.
class Level1Play : public ::testing::Test {
 protected:
  Level1Play() : game_({}, true, Content()) {}

  static const std::string& Content() {
    // The content is prepared on the first call and its folder shared by the later tests; the
    // static keeps the path alive for the returned reference.
    static const std::string dir = levels_test::Level1Content();
    return dir;
  }

  engine::World& world() { return game_.world(); }
  // Looked up anew on each call, since a reload replaces the level. It needs a living Game with a
  // level object.
  Level1& level() { return *Game::Instance->levelObject()->GetComponent<Level1>(); }
  crossroads::Character& character(int i) { return *level().characters[static_cast<std::size_t>(i)]; }
  bool HandItemShown(int c, int item) {
    return character(c).handItems[static_cast<std::size_t>(item)]->object().activeSelf();
  }

  static bool Tappable(const engine::SceneObject* button) {
    // Being active is not enough: the button's centre must also pass the hit test, or a tap there
    // would not count as the player's answer.
    return button && button->ActiveInHierarchy() &&
           engine::HitTestAll(engine::World::Current(), engine::CenterOf(*button));
  }
  // Steps until the answers of the current event take a tap.
  void StepToAnswers() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's next
    // lines still run after a timeout.
    ASSERT_TRUE(game_.StepUntil([] {
      const UIController* hud = UIController::Instance;
      return hud && hud->canChoose && Tappable(hud->chooseButton1.get()) && Tappable(hud->chooseButton2.get());
    }));
  }
  // Taps answer `id` on the HUD, like the player; returns the index of the first record after it.
  std::size_t Answer(int id) {
    StepToAnswers();
    // Taken after the wait and before the tap, because the tap itself can add records and those
    // belong to the answer.
    const std::size_t at = game_.records.size();
    const UIController* hud = UIController::Instance;
    engine::Tap(world(), engine::CenterOf(id == 0 ? *hud->chooseButton1 : *hud->chooseButton2));
    return at;
  }

  // The first record of `type` from index `from` on that `match` accepts (valid until the next
  // step adds records).
  const json* Find(const std::string& type, const std::function<bool(const json&)>& match = {},
                   std::size_t from = 0) const {
    for (std::size_t i = from; i < game_.records.size(); ++i) {
      const json& r = game_.records[i];
      // The defaults let records that lack a field pass by as non-matching instead of throwing.
      if (r.value("type", "") == type && (!match || match(r))) return &r;
    }
    return nullptr;
  }
  const json* Anim(const std::string& object, const std::string& op, const std::string& name, std::size_t from = 0) const {
    return Find("anim", [&](const json& r) {
      return r.value("object", "") == object && r.value("op", "") == op && r.value("name", "") == name;
    }, from);
  }
  const json* Camera(const std::string& command, std::size_t from = 0) const {
    return Find("camera", [&](const json& r) { return r.value("command", "") == command; }, from);
  }
  const json* LevelEvent(int id) const {
    return Find("level_event", [id](const json& r) { return r.value("event", -1) == id; });
  }
  // Works by pointer distance, so `record` must come from Find with no step in between and must
  // not be null.
  std::size_t IndexOf(const json* record) const { return static_cast<std::size_t>(record - game_.records.data()); }

  GameWorld game_;
};

TEST_F(Level1Play, Event0StartsInTheFirstFrameAndPlaysItsShotsOnTime) {
  game_.Step();
  ASSERT_NE(LevelEvent(0), nullptr);
  const json start = *LevelEvent(0);  // a copy: the records grow as the test steps on
  const auto first = start.value("frame", 0);
  // Behind the fade-out, at once: the stage, the camera command and the walk.
  ASSERT_NE(Camera("StartTPSForward"), nullptr);
  EXPECT_EQ(Camera("StartTPSForward")->value("frame", 0), first);
  ASSERT_NE(Anim("Level1/Hero/Model", "play", "walking"), nullptr);
  EXPECT_EQ(Anim("Level1/Hero/Model", "play", "walking")->value("frame", 0), first);
  EXPECT_TRUE(level().stages[0]->activeSelf());
  EXPECT_FALSE(level().stages[1]->activeSelf());
  EXPECT_FALSE(level().stages[2]->activeSelf());

  // The introduction plays to its end here, so the records of its later shots exist before they
  // are looked up.
  StepToAnswers();
  const double base = start.value("time", 0.0);
  const std::pair<const char*, double> shots[] = {
      {"StartTPSForward", 0.0}, {"TPSRotateAround", 1.0}, {"StartFPSForward", 2.0}, {"StartFPSLookAtCharacter", 4.0}};
  // A shot comes on the first frame at or after its due time, so it may be late by up to one frame
  // but never early: the shot due at 1.0 may start between 1.0 and 1.0 + kFrame.
  for (const auto& [command, at] : shots) {
    const json* shot = Camera(command);
    ASSERT_NE(shot, nullptr) << command;
    EXPECT_GE(shot->value("time", 0.0) - base, at - kEps) << command;
    EXPECT_LE(shot->value("time", 0.0) - base, at + kFrame + kEps) << command;
  }
  const json* choices = Find("choices");
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(choices->value("choose1", ""), "Share your sandwich");
  EXPECT_NEAR(choices->value("time", 0.0) - base, 6.5, kFrame + kEps);
}

TEST_F(Level1Play, LaterIntroductionsWaitOneRealSecondWhileTimeIsFrozen) {
  // Two answers lead through events 0 and 1; waiting for the answers of event 2 ensures that both
  // later introductions have been recorded.
  Answer(0);
  Answer(0);
  StepToAnswers();
  for (int event : {1, 2}) {
    const json* next = LevelEvent(event);
    ASSERT_NE(next, nullptr) << event;
    // The search starts at the event's own record. From the beginning, event 2 would find the shot
    // of event 1.
    const json* shot = Camera("StartTPSFollow", IndexOf(next));
    ASSERT_NE(shot, nullptr) << event;
    // The wait is measured on the real clock, which runs on while the game time is held still.
    const double waited = shot->value("real", 0.0) - next->value("real", 0.0);
    EXPECT_GE(waited, 1.0 - kEps) << event;
    EXPECT_LE(waited, 1.0 + kFrame + kEps) << event;
    // The fade of NextEvent held game time still all along.
    EXPECT_DOUBLE_EQ(shot->value("time", 0.0), next->value("time", 0.0)) << event;
  }
}

TEST_F(Level1Play, EventCounterAndGameStageMoveTogether) {
  for (int event = 0; event < 3; ++event) {
    StepToAnswers();
    EXPECT_EQ(level().curEventId, event);
    EXPECT_EQ(Game::Instance->curStage, event);
    // Event 2 is the last one: its answer ends the level, so there is no next event to wait for.
    if (event == 2) break;
    Answer(0);
    // The counters are read as soon as the next event is recorded, so one lagging behind the other
    // would show.
    ASSERT_TRUE(game_.StepUntil([&] { return LevelEvent(event + 1) != nullptr; }));
    EXPECT_EQ(level().curEventId, event + 1);
    EXPECT_EQ(Game::Instance->curStage, event + 1);
    EXPECT_TRUE(level().IsRunning(level().eventCoroutine));
  }
}

TEST_F(Level1Play, AnswerIdOtherThanZeroOrOnePlaysTheSecondAnswer) {
  StepToAnswers();
  // Called on Game directly, since the two HUD buttons stand for ids 0 and 1 and cannot send a 2.
  Game::Instance->OnChoose_BtnClick(2);
  // No frame wait in Level1: the answer's first step ran inside the call.
  EXPECT_TRUE(HandItemShown(0, 3));
  EXPECT_FALSE(HandItemShown(0, 2));
  // Emoji records also occur with `spawned` false, so the filter passes over those.
  auto spawned = [](const json& r) { return r.value("spawned", false); };
  ASSERT_TRUE(game_.StepUntil([&] { return Find("emoji", spawned) != nullptr; }));
  EXPECT_EQ(Find("emoji", spawned)->value("emoji", ""), "Sad");
  EXPECT_EQ(Find("emoji", spawned)->value("object", ""), "Level1/Stage0/Grandpa");
}

TEST_F(Level1Play, SkipEventStopsTheIntroductionAndMovesOneEvent) {
  game_.Step(150);  // the player's character is walking way 0
  ASSERT_EQ(level().curEventId, 0);
  // The handle is copied first, because the level puts the next event's sequence into the same
  // field when it skips.
  const engine::SequenceHandle intro = level().eventCoroutine;
  ASSERT_TRUE(level().IsRunning(intro));
  Game::Instance->SkipEvent.Invoke();
  EXPECT_FALSE(level().IsRunning(intro));
  EXPECT_EQ(level().curEventId, 1);
  EXPECT_EQ(Game::Instance->curStage, 1);
  EXPECT_TRUE(level().IsRunning(level().eventCoroutine));
  // Stopping the sequence alone would leave a character walking its way, so the skip must stop the
  // characters as well.
  for (const auto& c : level().characters) EXPECT_TRUE(c->movingStop) << c->object().name();

  StepToAnswers();
  const json* choices = Find("choices");
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(choices->value("choose1", ""), "Call for help");  // event 0 never offered its answers
}

TEST_F(Level1Play, AnEventWithoutIntroductionHidesTheStagesAndOffersNothing) {
  Answer(0);
  Answer(0);
  StepToAnswers();
  // Events 0 to 2 have offered choices already, so the check at the end looks only at records from
  // here on.
  const std::size_t before = game_.records.size();
  Game::Instance->SkipEvent.Invoke();  // on to event 3, which the script does not know
  game_.Step(5 * 60);
  // The counter still moves on to 3, although no sequence runs for that event.
  EXPECT_EQ(level().curEventId, 3);
  EXPECT_FALSE(level().IsRunning(level().eventCoroutine));
  for (const auto& stage : level().stages) EXPECT_FALSE(stage->activeSelf()) << stage->name();
  EXPECT_EQ(Find("choices", {}, before), nullptr);
}

TEST_F(Level1Play, TheWholeSceneStandsStillWhileEvent2WaitsForAnAnswer) {
  Answer(0);
  Answer(0);
  StepToAnswers();
  EXPECT_EQ(world().clock().timeScale(), 0.0f);
  // Position and scaled time are copied and later compared exactly: with a time scale of 0 nothing
  // may move, not even by a rounding error.
  const engine::Vec3 thief = character(8).object().position();
  const double scaled = world().clock().scaledTime();
  game_.Step(120);
  EXPECT_EQ(world().clock().timeScale(), 0.0f);
  EXPECT_EQ(world().clock().scaledTime(), scaled);
  EXPECT_EQ(character(8).object().position(), thief);
  const UIController* hud = UIController::Instance;
  engine::Tap(world(), engine::CenterOf(*hud->chooseButton1));
  EXPECT_EQ(world().clock().timeScale(), 1.0f);  // inside the tap
}

// The parameter is the answer to event 2. Both values run the same test, which checks the shared
// steps first and then what differs.
class Level1Ending : public Level1Play, public ::testing::WithParamInterface<int> {};

TEST_P(Level1Ending, BothAnswersOfEvent2TripTheThiefAndEndTheLevel) {
  const int answer = GetParam();
  Answer(0);
  Answer(0);
  const std::size_t tap = Answer(answer);
  // Read right after the tap with no step in between, so it is the zero point for the times below.
  const double t0 = world().clock().scaledTime();
  // Until EndLevel (the reveal after it poses the player's model elsewhere).
  ASSERT_TRUE(game_.StepUntil([&] {
    // EndLevel reports the level as complete, so this record marks its call.
    return Find("analytics", [](const json& r) { return r.value("status", "") == "complete"; }) != nullptr;
  }));
  // The four shared steps: sweep, trip and drop, pick-up, the bag changes hands.
  const std::tuple<const char*, const char*, double> shared[] = {
      {"Level1/Hero/Model", "legSweep", 0.0},
      {"Level1/Stage2/Thief/Model", "tripping", 0.7},
      {"Level1/Hero/Model", "pickingUp", 2.7},
  };
  // Each trigger is searched from the tap on and may be at most one frame late: the trip is due
  // 0.7 after the tap, the pick-up 2.7 after it.
  for (const auto& [object, name, at] : shared) {
    const json* step = Anim(object, "trigger", name, tap);
    ASSERT_NE(step, nullptr) << name;
    EXPECT_GE(step->value("time", 0.0) - t0, at - kEps) << name;
    EXPECT_LE(step->value("time", 0.0) - t0, at + kFrame + kEps) << name;
  }
  // The bag is two hand items: the thief's is hidden and the player's is shown, so checking both
  // catches a bag that is doubled or lost.
  EXPECT_FALSE(HandItemShown(8, 0));
  EXPECT_TRUE(HandItemShown(0, 1));

  // The level ended instead of moving on: no event 3, EndLevel's own stage step.
  EXPECT_EQ(LevelEvent(3), nullptr);
  // The two counters part here: the event stays at 2, while EndLevel moves the stage from 2 to 3.
  EXPECT_EQ(level().curEventId, 2);
  EXPECT_EQ(Game::Instance->curStage, 3);
  const json* keeper = Find("emoji", [](const json& r) {
    return r.value("object", "") == "Level1/Stage2/Stall keeper" && r.value("spawned", false);
  }, tap);
  ASSERT_NE(keeper, nullptr);
  // The keeper's emoji tells the endings apart. Answer 0 also puts the player's character at an
  // exact spot; answer 1 leaves an emoji record for it without a spawn.
  if (answer == 0) {
    EXPECT_EQ(keeper->value("emoji", ""), "Happy");
    EXPECT_EQ(character(0).object().position(), (engine::Vec3{38.2f, 0.0f, 38.3f}));
  } else {
    EXPECT_EQ(keeper->value("emoji", ""), "Sad");
    EXPECT_NE(Find("emoji", [](const json& r) {
      return r.value("object", "") == "Level1/Hero" && !r.value("spawned", false);
    }, tap), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, Level1Ending, ::testing::Values(0, 1));

TEST_F(Level1Play, RemovalTakesBothHandlersOutOfGamesLists) {
  game_.Step();
  ASSERT_EQ(Game::Instance->OnChooseClick.Count(), 1u);
  ASSERT_EQ(Game::Instance->SkipEvent.Count(), 1u);
  Game::Instance->levelObject()->Destroy();
  // The counts are read after a further frame, which gives the destroyed level time to
  // unsubscribe.
  game_.Step();
  EXPECT_EQ(Game::Instance->OnChooseClick.Count(), 0u);
  EXPECT_EQ(Game::Instance->SkipEvent.Count(), 0u);
}

TEST_F(Level1Play, AReloadLeavesOnlyTheNewLevelSubscribed) {
  game_.Step(30);
  world().RequestReload();
  game_.Step(2);
  ASSERT_NE(Game::Instance, nullptr);
  // A count of 2 would mean that the old level's handler outlived the reload and would be called
  // on a removed object.
  EXPECT_EQ(Game::Instance->OnChooseClick.Count(), 1u);
  EXPECT_EQ(Game::Instance->SkipEvent.Count(), 1u);
  EXPECT_TRUE(game_.errors.empty()) << game_.errors.front();
}

// `change` breaks one entry of a valid template, and `message` is the expected error without its
// common prefix. `name` labels the case and its content folder.
struct BadTemplate {
  const char* name;
  std::function<void(json&)> change;
  const char* message;
};

TEST(Level1Template, AMissingEntryFailsAtCreationWithOneMessage) {
  using levels_test::NodeAt;
  // Erasing the last element makes exactly that index missing: five hand items without number 4
  // leave 0 to 3, and the message names `handItems[4]`. The caption is emptied rather than erased,
  // as an empty text must be refused too.
  const BadTemplate cases[] = {
      {"thief_way", [](json& l) { NodeAt(l, "Stage2/Thief")["set"][""]["Character"].erase("pathWays"); },
       "characters[8] (Thief): `pathWays[0]` is missing (the script runs way 0)"},
      {"hero_items", [](json& l) { NodeAt(l, "Hero")["set"][""]["Character"]["handItems"].erase(4); },
       "characters[0] (Hero): `handItems[4]` is missing (the script uses hand items 0 to 4)"},
      {"kid_emoji", [](json& l) { NodeAt(l, "Stage1/Kid")["set"][""]["Character"]["emojies"] = json::array(); },
       "characters[2] (Kid): `emojies[0]` is missing (the script shows emoji 0)"},
      {"characters", [](json& l) { l["components"][0]["characters"].erase(8); },
       "`characters[8]` is missing (the script uses characters 0 to 8)"},
      {"stages", [](json& l) { l["components"][0]["stages"] = {"Stage0", "Stage1"}; },
       "`stages[2]` is missing (the script shows stages 0 to 2)"},
      {"caption", [](json& l) { l["components"][0]["events"][1]["choose2"] = ""; },
       "`events[1].choose2` is empty (the second answer needs a caption)"},
      {"pose", [](json& l) { l["components"][0]["events"][2]["camRotation"].erase(2); },
       "`events[2].camRotation[2]` is missing (the script places the camera at poses 0 to 2 of event 2)"},
  };
  for (const BadTemplate& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own content folder, so one broken template cannot leak into the next
    // case or into the shared content.
    GameWorld game({}, true, levels_test::Level1Content(std::string("crossroads_bad_level1_") + c.name, c.change));
    // Ten seconds' worth of frames at 60 a second: the single error must not be repeated frame
    // after frame.
    game.Step(600);
    ASSERT_EQ(game.errors.size(), 1u);
    EXPECT_EQ(game.errors[0], std::string("content: levels/level1.json: Level1: ") + c.message);
    // Inert: nothing subscribed, nothing offered.
    EXPECT_EQ(Game::Instance->OnChooseClick.Count(), 0u);
    EXPECT_TRUE(game.Of("choices").empty());
  }
}

}  // namespace
