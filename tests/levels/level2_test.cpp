// Level 2 played through the session: every answer of every event, with the scene it leaves
// behind when the level moves on to its next event or ends.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/character.h"
#include "actors/move_object.h"
#include "camera/cam.h"
#include "game/game.h"
#include "support/level_play.h"

namespace {

using engine::Vec3;
using level_test::Distance;
using level_test::LevelPlay;

constexpr int kLevel2 = 1;  // the save's level number that plays the second template

struct Outcome {
  int event;
  int answer;
  std::vector<std::pair<const char*, bool>> shown;  // object path below Level2 -> shown itself
  std::vector<std::pair<const char*, Vec3>> at;     // object path -> world position
  std::vector<std::pair<const char*, const char*>> emojis;  // kind, character path, in order
  std::optional<Vec3> camera;                                // where the rig stands
};

const std::vector<Outcome>& Outcomes() {
  static const std::vector<Outcome> outcomes{
      // The ball: placed 1 (or 0.7) along +x from it, the player passes it back (or boots it).
      {0, 0, {}, {{"Hero", {2.2f, 0, -1.8f}}, {"Stage0/Ball", {1.76f, 0, -4.52f}}},
       {{"happy", "Level2/Stage0/Sam"}, {"happy", "Level2/Stage0/Mia"}}},
      {0, 1, {}, {{"Hero", {1.9f, 0, -1.8f}}, {"Stage0/Ball", {25.7f, 0, -15.8f}}},
       {{"sad", "Level2/Stage0/Sam"}, {"sad", "Level2/Stage0/Mia"}}},
      // The papers: helped, she cheers, the papers are gone, no rain; stepped over, the player
      // walks on out of the picture, the rain comes and she runs off.
      {1, 0,
       {{"Hero", true}, {"Stage1/ScatteredPapers", false}, {"Stage1/Lily/RainCloud", false}, {"Stage1/Lily/Rain", false}},
       {{"Hero", {-62.7f, 0, -96.7f}}},
       {{"happy", "Level2/Stage1/Lily"}}},
      {1, 1,
       {{"Hero", false}, {"Stage1/ScatteredPapers", false}, {"Stage1/Lily/RainCloud", true}, {"Stage1/Lily/Rain", true}},
       {{"Stage1/Lily", {-71, 0, -100.5f}}},
       {{"sad", "Level2/Stage1/Lily"}},
       Vec3{-61, 2, -90}},
      // The kart: warned, the boy sulks by his kart, still parked at the top; let go, it rolls
      // off into the street, to stop in front of the car coming out of the side street.
      {2, 0, {{"Hero", true}}, {{"Hero", {76.864f, 0, 78.148f}}, {"Stage2/Kart", {76.943f, 0, 75.648f}}},
       {{"sad", "Level2/Stage2/Leo"}}},
      {2, 1, {{"Hero", true}}, {{"Hero", {78.4f, 0, 76.4f}}, {"Stage2/Kart", {73.659f, 0, 71.46f}}},
       {{"sad", "Level2/Stage2/Leo"}}},
  };
  return outcomes;
}

crossroads::Character& CharacterAt(LevelPlay& play, const char* path) {
  return *play.Find("Level2", path)->GetComponent<crossroads::Character>();
}

// Every event, each answer: the run of answers a, a, a covers answer a of all three events.
TEST(Level2, EveryAnswerReachesTheNextEventOrTheEndWithItsScene) {
  for (int answer : {0, 1}) {
    SCOPED_TRACE("answers " + std::to_string(answer) + " x3");
    LevelPlay play(kLevel2, {answer, answer, answer});
    ASSERT_TRUE(play.ok());
    ASSERT_NE(play.world().FindRoot("Level2"), nullptr) << "the save's level 1 plays the second template";

    for (int event = 0; event < 3; ++event) {
      SCOPED_TRACE("event " + std::to_string(event));
      const std::size_t from = play.records.size();
      ASSERT_TRUE(event < 2 ? play.PlayUntilEvent(event + 1) : play.PlayUntilEnd());
      EXPECT_EQ(crossroads::Game::Instance->curStage, event + 1);

      for (const Outcome& o : Outcomes()) {
        if (o.event != event || o.answer != answer) continue;
        for (const auto& [path, shown] : o.shown) {
          engine::SceneObject* obj = play.Find("Level2", path);
          ASSERT_NE(obj, nullptr) << path;
          EXPECT_EQ(obj->activeSelf(), shown) << path;
        }
        for (const auto& [path, pos] : o.at) {
          engine::SceneObject* obj = play.Find("Level2", path);
          ASSERT_NE(obj, nullptr) << path;
          EXPECT_LT(Distance(obj->position(), pos), 0.01f) << path;
        }
        const auto emojis = play.Since(from, "emoji");
        ASSERT_EQ(emojis.size(), o.emojis.size());
        for (std::size_t i = 0; i < emojis.size(); ++i) {
          EXPECT_EQ(level_test::Lower(emojis[i].value("emoji", "")), o.emojis[i].first);
          EXPECT_EQ(emojis[i].value("object", ""), o.emojis[i].second);
        }
        if (o.camera) {
          EXPECT_LT(Distance(crossroads::Cam::Instance->object().position(), *o.camera), 0.01f);
        }
      }

      // The answer's first action (a camera command) runs on the frame after the tap.
      const auto taps = play.Since(from, "tap");
      int tapFrame = -1;
      for (const auto& t : taps) {
        if (t.value("accepted", false)) tapFrame = t.value("frame", -1);
      }
      ASSERT_GE(tapFrame, 0);
      for (const auto& c : play.Since(from, "camera")) {
        if (c.value("frame", 0) < tapFrame) continue;
        EXPECT_EQ(c.value("frame", 0), tapFrame + 1);
        break;
      }

      if (event == 0) {
        const auto& ball = *play.Find("Level2", "Stage0/Ball")->GetComponent<crossroads::MoveObject>();
        EXPECT_FLOAT_EQ(ball.speed, answer == 0 ? 5.0f : 40.0f);
      }
      if (event == 1 && answer == 0) {
        // She gathered everything: the papers she dropped and the page she never had to read.
        crossroads::Character& lily = CharacterAt(play, "Stage1/Lily");
        EXPECT_FALSE(lily.HandItem(0)->activeSelf());
        EXPECT_FALSE(lily.HandItem(1)->activeSelf());
      }
      if (event == 2 && answer == 1) {
        EXPECT_NEAR(engine::EulerAngles(play.Find("Level2", "Hero")->rotation()).y, 240.0f, 0.1f);
      }
    }
    // The last answer ended the level: no fourth event was begun.
    EXPECT_EQ(play.Since(0, "level_event").size(), 3u);
    EXPECT_TRUE(play.errors.empty()) << play.errors.front();
  }
}

// After stepping over the papers the player's character is hidden; the next event shows it
// again before it walks.
TEST(Level2, ThePlayerWalksBackIntoEventTwoAfterWalkingOff) {
  LevelPlay play(kLevel2, {0, 1, 0});
  ASSERT_TRUE(play.ok());
  ASSERT_TRUE(play.PlayUntilEvent(2));
  EXPECT_FALSE(play.Find("Level2", "Hero")->activeSelf());
  const std::size_t from = play.records.size();
  ASSERT_TRUE(play.StepUntil([&] { return !play.Since(from, "choices").empty(); }));
  EXPECT_TRUE(play.Find("Level2", "Hero")->activeSelf());
  EXPECT_LT(Distance(play.Find("Level2", "Hero")->position(), Vec3{79.9f, 0, 78.2f}), 0.01f);
  EXPECT_TRUE(play.errors.empty()) << play.errors.front();
}

}  // namespace

namespace {

// A template that lacks what the script drives is refused at the start with one message.
TEST(Level2Template, WhatTheScriptNeedsIsCheckedAtCreation) {
  using level_test::NodeAt;
  const std::vector<level_test::BadTemplate> cases = {
      {"kart_mover", [](nlohmann::json& l, const std::filesystem::path&) { NodeAt(l, "Stage2/Kart").erase("components"); },
       "`otherObjects[3]` (Kart): has no MoveObject (the script moves it)"},
      {"ball_ways", [](nlohmann::json& l, const std::filesystem::path&) { NodeAt(l, "Stage0/Ball")["components"][0]["ways"].erase(2); },
       "`otherObjects[0]` (Ball): MoveObject: `ways[2]` is missing (the script moves it along way 2)"},
      {"lily_run", [](nlohmann::json& l, const std::filesystem::path&) { NodeAt(l, "Stage1/Lily")["set"][""]["Character"]["pathWays"].erase(1); },
       "characters[3] (Lily): `pathWays[1]` is missing (the script runs way 1)"},
      {"props", [](nlohmann::json& l, const std::filesystem::path&) { l["components"][0]["otherObjects"].erase(5); },
       "`otherObjects[5]` is missing (the script uses props 0 to 5)"},
  };
  level_test::ExpectRefused("Level2", cases);
}

}  // namespace
