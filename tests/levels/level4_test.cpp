// Level 4 played through the session: every answer of every event, with the scene it leaves
// behind when the level moves on to its next event or ends: the bus's way and speed, the
// passenger seated on the bus, the driver taken off it, the fixed camera shots.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/character.h"
#include "actors/move_object.h"
#include "camera/cam.h"
#include "engine/animator.h"
#include "game/game.h"
#include "support/level_play.h"

namespace {

using engine::Vec3;
using level_test::Distance;
using level_test::LevelPlay;

constexpr int kLevel4 = 3;  // the save's level number that plays the fourth template

// The driver leaves the bus (and the level's hierarchy) in the last answer; "/Driver" names it
// as a root of the scene, every other path is below the level's root.
engine::SceneObject* Obj(LevelPlay& play, const std::string& path) {
  if (path.starts_with('/')) return play.world().FindRoot(path.substr(1));
  return play.Find("Level4", path);
}

float Yaw(const engine::SceneObject& o) {
  float y = engine::EulerAngles(o.rotation()).y;
  return y > 180 ? y - 360 : y;
}

const crossroads::MoveObject& Bus(LevelPlay& play) { return *Obj(play, "Bus")->GetComponent<crossroads::MoveObject>(); }

struct Outcome {
  int event;
  int answer;
  std::vector<std::pair<const char*, bool>> shown;          // object path -> shown itself
  std::vector<std::pair<const char*, Vec3>> at;             // object path -> world position
  std::vector<std::pair<const char*, const char*>> emojis;  // emoji, character path, in order
  std::optional<Vec3> camera;                               // where the rig stands at the end
  const char* first;  // the trace record of the answer's first action, or nullptr (a bus ride)
  std::function<void(LevelPlay&)> more;
};

const std::vector<Outcome>& Outcomes() {
  static const std::vector<Outcome> outcomes{
      // Stopped for him: he walked to the door, and rides on the bus's seat as it leaves (to
      // the end of way 2, 12 units up Elm Street); the camera by the stop keeps its eye on him.
      {0, 0, {{"Bus/StopLamp", true}, {"Stage0/Elm/Splash", false}}, {{"Bus", {32.296f, 0, 137.524f}}},
       {{"Happy", "Level4/Stage0/Elm/Passenger"}}, Vec3{48, 2, 142}, "camera",
       [](LevelPlay& play) {
         engine::SceneObject& passenger = *Obj(play, "Bus/Seat/Passenger");
         EXPECT_EQ(passenger.localPosition(), Vec3(0, 0, 0));
         EXPECT_GT(std::abs(glm::dot(passenger.localRotation(), engine::Identity())), 0.9999f);
         EXPECT_LT(Distance(passenger.position(), Obj(play, "Bus/Seat")->position()), 1e-4f);
         EXPECT_EQ(passenger.GetComponentInChildren<engine::Animator>()->currentState(), "sitting2");
         EXPECT_EQ(crossroads::Cam::Instance->state, crossroads::Cam::State::lookAtCharacter);
       }},
      // Drove past (to the end of way 3): the puddle's spray soaked him; he stands where he
      // waited, and the camera across the road has turned to the driver.
      {0, 1, {{"Bus/StopLamp", true}, {"Stage0/Elm/Splash", true}},
       {{"Bus", {31.589f, 0, 138.231f}}, {"Stage0/Elm/Passenger", {40.498f, 0, 132.998f}}},
       {{"Angry", "Level4/Stage0/Elm/Passenger"}}, Vec3{34, 2, 130}, "camera",
       [](LevelPlay& play) {
         EXPECT_EQ(crossroads::Cam::Instance->state, crossroads::Cam::State::lookAtCharacter);
         EXPECT_EQ(crossroads::Cam::Instance->lookCharacter.get(),
                   Obj(play, "Bus/Driver")->GetComponent<crossroads::Character>());
       }},
      // Waited: the old man crossed all the way, then the bus went on (3 s along way 5).
      {1, 0, {{"Bus/StopLamp", false}, {"Stage1/Old man/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Bag", true}},
       {{"Bus", {58.6f, 0, 11.3f}}, {"Stage1/Old man", {63.7f, 0, 7.5f}}}, {}, Vec3{67, 2, -5}, "anim",
       [](LevelPlay& play) {
         EXPECT_EQ(Obj(play, "Stage1/Old man/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Bag")->parent(), Obj(play, "Stage1/Old man/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR"));
       }},
      // Drove on (to the end of way 5): he jumped back on the kerb, turned away (-45 then +135
      // from facing -z) and dropped his bag; the camera stayed put and stopped turning.
      {1, 1, {{"Bus/StopLamp", false}}, {{"Bus", {58.6f, 0, 11.3f}}, {"Stage1/Old man", {56.3f, 0, 7.5f}}},
       {{"Angry", "Level4/Stage1/Old man"}}, Vec3{67, 2, -5}, "camera",
       [](LevelPlay& play) {
         EXPECT_NEAR(Yaw(*Obj(play, "Stage1/Old man")), -90, 0.1f);
         engine::SceneObject* bag = play.world().FindRoot("Bag");
         ASSERT_NE(bag, nullptr) << "the dropped bag is a root of the scene";
         EXPECT_TRUE(bag->activeSelf());
         EXPECT_NEAR(bag->position().y, 0, 0.01f) << "it fell to the road";
         EXPECT_EQ(crossroads::Cam::Instance->state, crossroads::Cam::State::lookStatic);
       }},
      // Finished the route: 3 s along way 8 at speed 5 (0.85 s on its first leg, the rest along
      // the main road); the driver still rides the bus, and the camera looks at it.
      {2, 0, {}, {{"Bus", {54.76f, 0, 31}}}, {}, Vec3{59, 4, 37}, "fade",
       [](LevelPlay& play) {
         EXPECT_EQ(Obj(play, "Bus/Driver")->parent(), Obj(play, "Bus"));
         EXPECT_EQ(crossroads::Cam::Instance->state, crossroads::Cam::State::lookAtCharacter);
       }},
      // Went to the match: the bus is parked at the end of way 7; the driver, off the bus, stands
      // at the stadium facing +x and cheers.
      {2, 1, {}, {{"Bus", {34, 0, 31}}, {"/Driver", {32, 0, 23}}}, {{"Happy", "Driver"}}, Vec3{35, 2, 26}, nullptr,
       [](LevelPlay& play) {
         engine::SceneObject& driver = *Obj(play, "/Driver");
         EXPECT_EQ(driver.parent(), nullptr);
         EXPECT_NEAR(Yaw(driver), 90, 0.1f);
         EXPECT_EQ(Obj(play, "Bus")->Find("Driver"), nullptr);
         bool cheered = false;
         for (const auto& a : play.Since(0, "anim")) {
           cheered |= a.value("object", "") == "Driver/Model" && a.value("op", "") == "play" &&
                      a.value("name", "") == "cheering";
         }
         EXPECT_TRUE(cheered);
       }},
  };
  return outcomes;
}

// Every event, each answer: the run of answers a, a, a covers answer a of all three events.
TEST(Level4, EveryAnswerReachesTheNextEventOrTheEndWithItsScene) {
  for (int answer : {0, 1}) {
    SCOPED_TRACE("answers " + std::to_string(answer) + " x3");
    LevelPlay play(kLevel4, {answer, answer, answer});
    ASSERT_TRUE(play.ok());
    ASSERT_NE(play.world().FindRoot("Level4"), nullptr) << "the save's level 3 plays the fourth template";

    for (int event = 0; event < 3; ++event) {
      SCOPED_TRACE("event " + std::to_string(event));
      const std::size_t from = play.records.size();
      ASSERT_TRUE(event < 2 ? play.PlayUntilEvent(event + 1) : play.PlayUntilEnd());
      EXPECT_EQ(crossroads::Game::Instance->curStage, event + 1);

      for (const Outcome& o : Outcomes()) {
        if (o.event != event || o.answer != answer) continue;
        for (const auto& [path, shown] : o.shown) {
          engine::SceneObject* obj = Obj(play, path);
          ASSERT_NE(obj, nullptr) << path;
          EXPECT_EQ(obj->activeSelf(), shown) << path;
        }
        for (const auto& [path, pos] : o.at) {
          engine::SceneObject* obj = Obj(play, path);
          ASSERT_NE(obj, nullptr) << path;
          EXPECT_LT(Distance(obj->position(), pos), 0.15f) << path;
        }
        std::vector<nlohmann::json> emojis;
        for (const auto& e : play.Since(from, "emoji")) {
          if (e.value("spawned", false)) emojis.push_back(e);
        }
        ASSERT_EQ(emojis.size(), o.emojis.size());
        for (std::size_t i = 0; i < emojis.size(); ++i) {
          EXPECT_EQ(emojis[i].value("emoji", ""), o.emojis[i].first);
          EXPECT_EQ(emojis[i].value("object", ""), o.emojis[i].second);
        }
        if (o.camera) {
          EXPECT_LT(Distance(crossroads::Cam::Instance->object().position(), *o.camera), 0.01f);
        }
        if (o.more) o.more(play);

        // The answer's first action runs on the frame after the tap.
        int tapFrame = -1;
        for (const auto& t : play.Since(from, "tap")) {
          if (t.value("accepted", false)) tapFrame = t.value("frame", -1);
        }
        ASSERT_GE(tapFrame, 0);
        if (!o.first) continue;
        for (const auto& c : play.Since(from, o.first)) {
          if (c.value("frame", 0) < tapFrame) continue;
          EXPECT_EQ(c.value("frame", 0), tapFrame + 1) << o.first;
          break;
        }
      }

      // The bus runs at its authored speed until the last event's introduction sets 5.
      EXPECT_FLOAT_EQ(Bus(play).speed, event < 2 ? 6.0f : 5.0f);
      if (event == 1) {
        // Whatever happened at the stop, the man is gone when the crossing begins.
        EXPECT_FALSE(play.Find("Level4", answer == 0 ? "Bus/Seat/Passenger" : "Stage0/Elm/Passenger")->activeSelf());
      }
    }
    // The last answer ended the level: no fourth event was begun.
    EXPECT_EQ(play.Since(0, "level_event").size(), 3u);
    EXPECT_TRUE(play.errors.empty()) << play.errors.front();
  }
}

// Either ending reaches EndLevel 3 s of scaled time after its last camera cut.
TEST(Level4, BothEndingsCloseThreeSecondsAfterTheirLastCut) {
  for (int answer : {0, 1}) {
    SCOPED_TRACE("answer " + std::to_string(answer));
    LevelPlay play(kLevel4, {0, 0, answer});
    ASSERT_TRUE(play.ok());
    ASSERT_TRUE(play.PlayUntilEvent(2));
    const std::size_t from = play.records.size();
    ASSERT_TRUE(play.PlayUntilEnd());
    double lastCut = -1;
    for (const auto& c : play.Since(from, "camera")) {
      if (c.value("command", "") == "SetPositionAndRotation") lastCut = c.value("time", 0.0);
    }
    double complete = -1;
    for (const auto& a : play.Since(from, "analytics")) {
      if (a.value("status", "") == "complete") complete = a.value("time", 0.0);
    }
    ASSERT_GE(lastCut, 0);
    EXPECT_NEAR(complete - lastCut, 3.0, 1.5 / 60);
    EXPECT_TRUE(play.errors.empty()) << play.errors.front();
  }
}

// After the first ending the driver is still on the bus, which drives on; the upgrade reveal
// takes the driver off it, so the model stays at the reveal spot in front of the camera.
TEST(Level4, TheRevealHoldsTheDriverAtItsSpotWhileTheBusDrivesOn) {
  LevelPlay play(kLevel4, {0, 0, 0});
  ASSERT_TRUE(play.ok());
  ASSERT_TRUE(play.StepUntil([&] { return !play.Since(0, "upgrade").empty(); }));
  engine::SceneObject* driver = play.Find("Level4", "Driver");
  ASSERT_NE(driver, nullptr) << "the driver is on the level's root for the reveal";
  const engine::Vec3 spot{0.0f, 1000.0f, 0.0f};
  EXPECT_LT(level_test::Distance(driver->position(), spot), 1e-3f);
  const engine::Vec3 bus = play.Find("Level4", "Bus")->position();
  play.StepUntil([] { return false; }, 120);
  EXPECT_GT(level_test::Distance(play.Find("Level4", "Bus")->position(), bus), 1.0f) << "the bus drove on";
  EXPECT_LT(level_test::Distance(driver->position(), spot), 1e-3f);
  EXPECT_TRUE(play.errors.empty()) << play.errors.front();
}

// A template that lacks what the script drives is refused at the start with one message.
TEST(Level4Template, WhatTheScriptNeedsIsCheckedAtCreation) {
  using level_test::NodeAt;
  const std::vector<level_test::BadTemplate> cases = {
      {"bus_ways", [](nlohmann::json& l, const std::filesystem::path&) { NodeAt(l, "Bus")["components"][0]["ways"].erase(8); },
       "`otherObjects[0]` (Bus): MoveObject: `ways[8]` is missing (the script moves it along way 8)"},
      {"old_man_bag",
       [](nlohmann::json& l, const std::filesystem::path&) { NodeAt(l, "Stage1/Old man")["set"][""]["Character"]["handItems"] = nlohmann::json::array(); },
       "characters[2] (Old man): `handItems[0]` is missing (the script uses hand item 0)"},
      {"props", [](nlohmann::json& l, const std::filesystem::path&) { l["components"][0]["otherObjects"].erase(3); },
       "`otherObjects[3]` is missing (the script uses props 0 to 3)"},
  };
  level_test::ExpectRefused("Level4", cases);
}

}  // namespace
