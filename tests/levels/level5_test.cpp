// Level 5 played through the session: every answer of every event, with the scene it leaves
// behind when the level moves on to its next event or ends (who holds which hand item, which
// bubbles and people are shown, where the script put everyone and the camera), and how long
// each answer takes in scaled time.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/character.h"
#include "camera/cam.h"
#include "game/game.h"
#include "support/level_play.h"

namespace {

using engine::Vec3;
using level_test::Distance;
using level_test::LevelPlay;

constexpr int kLevel5 = 4;  // the save's level number that plays the fifth template

engine::SceneObject& Obj(LevelPlay& play, const char* path) {
  engine::SceneObject* obj = play.Find("Level5", path);
  if (!obj) throw std::runtime_error(std::string("no object ") + path);
  return *obj;
}

crossroads::Character& CharacterAt(LevelPlay& play, const char* path) {
  return *Obj(play, path).GetComponent<crossroads::Character>();
}

float Yaw(const engine::SceneObject& o) {
  float y = engine::EulerAngles(o.rotation()).y;
  return y > 180 ? y - 360 : y;
}

void ExpectCamera(const Vec3& at, crossroads::Character* lookingAt) {
  const crossroads::Cam& cam = *crossroads::Cam::Instance;
  EXPECT_LT(Distance(cam.object().position(), at), 0.01f);
  EXPECT_EQ(cam.state, crossroads::Cam::State::lookAtCharacter);
  EXPECT_EQ(cam.lookCharacter.get(), lookingAt);
}

struct Outcome {
  int event;
  int answer;
  float seconds;  // scaled time of the answer's waits, from the frame after the tap to its end
  std::vector<std::pair<const char*, bool>> shown;          // object path below Level5 -> shown itself
  std::vector<std::pair<const char*, Vec3>> at;             // object path -> world position
  std::vector<std::pair<const char*, const char*>> emojis;  // emoji, character path, in order
  std::function<void(LevelPlay&)> more;
};

// Event 1 ends alike for both answers but for who holds the balloon and the kid's tissue.
std::vector<std::pair<const char*, bool>> AtTheStall(bool kidGotIt) {
  return {{"Stage1/Kid/Wish", false},
          {"Hero/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Balloon", !kidGotIt},
          {"Hero/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Coins", false},
          {"Stage1/Kid/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Balloon", kidGotIt},
          {"Stage1/Kid/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Tissue", !kidGotIt},
          {"Stage1/Balloon seller/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Balloon", false},
          {"Stage1/Balloon seller/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Coins", false}};
}

const std::vector<Outcome>& Outcomes() {
  static const std::vector<Outcome> outcomes{
      // Waits its turn: two steps on, it greets Ana, who turns to it; the shot over its shoulder
      // is taken from where it stands after the step.
      {0, 0, 5.5f, {{"Hero/Wish", false}, {"Stage0/Ana/Hello", false}}, {{"Hero", {6, 0, 61.5f}}}, {},
       [](LevelPlay& play) {
         const engine::SceneObject& hero = Obj(play, "Hero");
         const crossroads::Character& ana = CharacterAt(play, "Stage0/Ana");
         const Vec3 shot = hero.position() + engine::Rotate(hero.rotation(), Vec3{-0.5f, 2, -2});
         const crossroads::Cam& cam = *crossroads::Cam::Instance;
         EXPECT_LT(Distance(cam.object().position(), shot), 0.01f);
         EXPECT_GT(glm::dot(cam.object().forward(), glm::normalize(ana.CamLookPoint() - shot)), 0.9999f);
         EXPECT_NEAR(Yaw(ana.object()), 178, 0.1f);  // authored 88, turned by 90: she faces it
         EXPECT_NEAR(Yaw(Obj(play, "Stage0/Tom")), -15, 0.1f);  // authored 30, turned by -45
       }},
      // Pushes in: where Tom stood in the queue, Tom shoved to the side.
      {0, 1, 5.3f, {{"Hero/Wish", false}, {"Stage0/Ana/Hello", false}},
       {{"Hero", {5.9f, 0, 62.54f}}, {"Stage0/Tom", {7.08f, 0, 61.15f}}},
       {{"Happy", "Level5/Hero"}, {"Angry", "Level5/Stage0/Ana"}},
       [](LevelPlay& play) { ExpectCamera({5, 2, 55}, &CharacterAt(play, "Stage0/Tom")); }},
      // The second balloon goes to the kid...
      {1, 0, 10.8f, AtTheStall(true), {{"Hero", {7.8f, 0, 23.5f}}}, {{"Happy", "Level5/Stage1/Kid"}},
       [](LevelPlay& play) { ExpectCamera({6.15f, 1.5f, 21.5f}, &CharacterAt(play, "Stage1/Kid")); }},
      // ...or stays with the player's character, and the kid runs off along its way.
      {1, 1, 11.3f, AtTheStall(false), {{"Hero", {7.8f, 0, 23.5f}}},
       {{"Sad", "Level5/Stage1/Kid"}, {"Happy", "Level5/Hero"}},
       [](LevelPlay& play) { EXPECT_GT(Obj(play, "Stage1/Kid").position().z, 29.0f); }},
      // Calls her over: she gets up, comes round the table and takes the change.
      {2, 0, 4.5f,
       {{"Stage2/Table/Change", false}, {"Stage2/Eva/Thanks", false}, {"Stage2/Waiter/Speech", false},
        {"Hero/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Balloon", false}, {"Stage2/Manager", false}, {"Stage2/Police officer", false}},
       {{"Stage2/Eva", {11.719f, 0.2f, -60.819f}}}, {},
       [](LevelPlay& play) { ExpectCamera({12.5f, 2, -58}, &CharacterAt(play, "Stage2/Eva")); }},
      // Pockets it: she calls for help, the waiter is blamed, the player's character walks off.
      {2, 1, 16.0f,
       {{"Stage2/Table/Change", false}, {"Stage2/Eva/Thanks", false}, {"Stage2/Eva/Question", true},
        {"Stage2/Eva/Exclaim", true}, {"Stage2/Eva/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Phone", true}, {"Stage2/Manager", true},
        {"Stage2/Police officer", true}, {"Hero/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/Balloon", false}},
       {{"Hero", {11.5f, 0, -64.5f}}, {"Stage2/Waiter", {10, 0.2f, -56}}},
       {{"Angry", "Level5/Stage2/Waiter"}, {"Happy", "Level5/Hero"}},
       [](LevelPlay& play) {
         EXPECT_NEAR(Yaw(Obj(play, "Hero")), -90, 0.1f);
         EXPECT_NEAR(Yaw(Obj(play, "Stage2/Waiter")), 90, 0.1f);
         ExpectCamera({6.5f, 2, -62.7f}, &CharacterAt(play, "Hero"));
       }},
  };
  return outcomes;
}

// Every event, each answer: the run of answers a, a, a covers answer a of all three events.
TEST(Level5, EveryAnswerReachesTheNextEventOrTheEndWithItsScene) {
  for (int answer : {0, 1}) {
    SCOPED_TRACE("answers " + std::to_string(answer) + " x3");
    LevelPlay play(kLevel5, {answer, answer, answer});
    ASSERT_TRUE(play.ok());
    ASSERT_NE(play.world().FindRoot("Level5"), nullptr) << "the save's level 4 plays the fifth template";

    for (int event = 0; event < 3; ++event) {
      SCOPED_TRACE("event " + std::to_string(event));
      const std::size_t from = play.records.size();
      ASSERT_TRUE(event < 2 ? play.PlayUntilEvent(event + 1) : play.PlayUntilEnd());
      EXPECT_EQ(crossroads::Game::Instance->curStage, event + 1);

      for (const Outcome& o : Outcomes()) {
        if (o.event != event || o.answer != answer) continue;
        for (const auto& [path, shown] : o.shown) EXPECT_EQ(Obj(play, path).activeSelf(), shown) << path;
        for (const auto& [path, pos] : o.at) EXPECT_LT(Distance(Obj(play, path).position(), pos), 0.01f) << path;
        std::vector<nlohmann::json> emojis;
        for (const auto& e : play.Since(from, "emoji")) {
          if (e.value("spawned", false)) emojis.push_back(e);
        }
        ASSERT_EQ(emojis.size(), o.emojis.size());
        for (std::size_t i = 0; i < emojis.size(); ++i) {
          EXPECT_EQ(emojis[i].value("emoji", ""), o.emojis[i].first);
          EXPECT_EQ(emojis[i].value("object", ""), o.emojis[i].second);
        }
        o.more(play);

        // From the tap to NextEvent (or EndLevel): one frame, then the answer's scaled waits;
        // the real-time waits behind its fades run while the scaled clock stands still.
        double tapped = -1;
        for (const auto& t : play.Since(from, "tap")) {
          if (t.value("accepted", false)) tapped = t.value("time", 0.0);
        }
        double ended = -1;
        for (const auto& r : play.Since(from, event < 2 ? "level_event" : "analytics")) ended = r.value("time", 0.0);
        ASSERT_GE(tapped, 0);
        EXPECT_NEAR(ended - tapped, o.seconds + 1.0 / 60, 2.5 / 60);
      }
    }
    EXPECT_EQ(play.Since(0, "level_event").size(), 3u);
    EXPECT_TRUE(play.errors.empty()) << play.errors.front();
  }
}

}  // namespace

namespace {

// A template that lacks what the script needs is refused at the start with one message.
TEST(Level5Template, WhatTheScriptNeedsIsCheckedAtCreation) {
  using level_test::NodeAt;
  const std::vector<level_test::BadTemplate> cases = {
      {"characters", [](nlohmann::json& l, const std::filesystem::path&) { l["components"][0]["characters"].erase(8); },
       "`characters[8]` is missing (the script uses characters 0 to 8)"},
      {"eva_phone", [](nlohmann::json& l, const std::filesystem::path&) { NodeAt(l, "Stage2/Eva")["set"][""]["Character"]["handItems"] = nlohmann::json::array(); },
       "characters[5] (Eva): `handItems[0]` is missing (the script uses hand item 0)"},
      {"waiter_way", [](nlohmann::json& l, const std::filesystem::path&) { NodeAt(l, "Stage2/Waiter")["set"][""]["Character"]["pathWays"].erase(1); },
       "characters[6] (Waiter): `pathWays[1]` is missing (the script walks way 1)"},
      {"props", [](nlohmann::json& l, const std::filesystem::path&) { l["components"][0]["otherObjects"].erase(7); },
       "`otherObjects[7]` is missing (the script uses props 0 to 7)"},
  };
  level_test::ExpectRefused("Level5", cases);
}

}  // namespace
