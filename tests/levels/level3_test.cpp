// Level 3 played through the session: every answer of every event, with the scene it leaves
// behind when the level moves on to its next event or ends, including the fixed camera shots.
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/character.h"
#include "camera/cam.h"
#include "engine/animator.h"
#include "game/game.h"
#include "support/level_play.h"

namespace {

using engine::Vec3;
using level_test::Distance;
using level_test::LevelPlay;

constexpr int kLevel3 = 2;  // the save's level number that plays the third template

engine::SceneObject& Obj(LevelPlay& play, const char* path) {
  engine::SceneObject* obj = play.Find("Level3", path);
  EXPECT_NE(obj, nullptr) << path;
  return *obj;
}

crossroads::Character& Player(LevelPlay& play) { return *Obj(play, "Hero").GetComponent<crossroads::Character>(); }

// The camera rig's forward points at `target`.
void ExpectCameraLooksAt(const Vec3& target) {
  const engine::SceneObject& rig = crossroads::Cam::Instance->object();
  EXPECT_GT(glm::dot(rig.forward(), glm::normalize(target - rig.position())), 0.9999f);
}

// Both endings: the two face each other, the player's character on the mat at (64, 0.1, 50),
// the camera at (60, 2, 47) aimed at their midpoint (raised by `lift`).
void ExpectFinalShot(LevelPlay& play, float lift) {
  const engine::SceneObject& hero = Obj(play, "Hero");
  const engine::SceneObject& kid = Obj(play, "Stage2/Tom");
  EXPECT_LT(Distance(hero.position(), {64, 0.1f, 50}), 0.01f);
  auto flat = [](Vec3 v) { v.y = 0; return glm::normalize(v); };
  EXPECT_GT(glm::dot(flat(hero.forward()), flat(kid.position() - hero.position())), 0.999f);
  EXPECT_GT(glm::dot(flat(kid.forward()), flat(hero.position() - kid.position())), 0.999f);
  EXPECT_LT(Distance(crossroads::Cam::Instance->object().position(), {60, 2, 47}), 0.01f);
  ExpectCameraLooksAt((hero.position() + kid.position()) / 2.0f + Vec3{0, lift, 0});
}

struct Outcome {
  int event;
  int answer;
  std::vector<std::pair<const char*, bool>> shown;          // object path below Level3 -> shown itself
  std::vector<std::pair<const char*, Vec3>> at;             // object path -> world position
  std::vector<std::pair<const char*, const char*>> emojis;  // kind, character path, in order
  std::function<void(LevelPlay&)> more;
};

const std::vector<Outcome>& Outcomes() {
  static const std::vector<Outcome> outcomes{
      // The can: into the wire basket (it comes to rest on the rubbish, its top above the rim),
      // or kicked into the flowerbed by the path, where it shrinks away and the litter grows.
      {0, 0, {{"Stage0/Can", false}}, {}, {},
       [](LevelPlay& play) {
         const engine::SceneObject* can = Player(play).HandItem(0);
         EXPECT_EQ(can->parent(), nullptr) << "dropped";
         const Vec3 bin = Obj(play, "Stage0/Bin").position();
         EXPECT_LT(glm::length(Vec3{can->position().x - bin.x, 0, can->position().z - bin.z}), 0.45f);
         EXPECT_NEAR(can->position().y, 0.62f, 0.01f) << "on the rubbish in the basket, its top showing";
         EXPECT_LT(Distance(crossroads::Cam::Instance->object().position(), {88.5f, 2, 59}), 0.01f);
       }},
      {0, 1, {{"Stage0/Can", true}, {"Stage0/Litter", true}}, {{"Stage0/Can", {87.85f, 0.15f, 54.0f}}},
       {{"happy", "Level3/Hero"}},
       [](LevelPlay& play) {
         EXPECT_LT(glm::length(Obj(play, "Stage0/Can").localScale()), 0.001f);
         EXPECT_LT(Distance(Obj(play, "Stage0/Litter").localScale(), {1, 1, 1}), 0.001f);
         EXPECT_LT(Distance(crossroads::Cam::Instance->object().position(), {88.5f, 2, 50}), 0.01f);
       }},
      // The dog: fed a sausage that flew from the lunch bag, it eats and a heart shows; roared
      // at, it runs off down the lane.
      {1, 0, {{"Stage1/Dog/Heart", true}, {"Stage1/Bowl", true}, {"Hero/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/LunchBag", true}},
       {{"Hero", {57.9f, 0, 119.6f}}, {"Stage1/Dog", {59.2f, 0, 118.4f}}}, {},
       [](LevelPlay& play) {
         engine::SceneObject* sausage = play.world().FindRoot("Sausage");
         ASSERT_NE(sausage, nullptr) << "detached from the bag";
         EXPECT_LT(Distance(sausage->position(), {59.0f, 0.2f, 118.6f}), 0.01f);
         EXPECT_EQ(Obj(play, "Stage1/Dog").GetComponent<engine::Animator>()->currentState(), "eat");
         EXPECT_LT(Distance(crossroads::Cam::Instance->object().position(), {56, 2, 124}), 0.01f);
       }},
      {1, 1, {{"Stage1/Dog/Heart", false}, {"Stage1/Bowl", true}, {"Hero/Model/Body/Hips/Spine/Chest/ArmR/ElbowR/HandR/LunchBag", false}},
       {{"Hero", {56.9f, 0.1f, 120.6f}}, {"Stage1/Dog", {69, 0, 111.3f}}}, {{"happy", "Level3/Hero"}},
       [](LevelPlay& play) {
         EXPECT_EQ(Obj(play, "Stage1/Dog").GetComponent<engine::Animator>()->currentState(), "run");
         EXPECT_LT(Distance(crossroads::Cam::Instance->object().position(), {64, 1, 122}), 0.01f);
       }},
      // The ball: handed back into the kid's hands, or kicked over the fence and gone.
      {2, 0, {{"Stage2/Ball", true}}, {}, {{"happy", "Level3/Stage2/Tom"}},
       [](LevelPlay& play) {
         ExpectFinalShot(play, 0);
         const engine::SceneObject& kid = Obj(play, "Stage2/Tom");
         const engine::SceneObject& ball = Obj(play, "Stage2/Ball");
         EXPECT_LT(Distance(ball.position(), kid.position() + engine::Rotate(kid.rotation(), {0, 0.5f, 0.2f})), 0.01f);
         EXPECT_LT(Distance(engine::EulerAngles(ball.rotation()), {0, 22, 0}), 0.01f);
       }},
      {2, 1, {{"Stage2/Ball", false}}, {}, {{"happy", "Level3/Hero"}, {"sad", "Level3/Stage2/Tom"}},
       [](LevelPlay& play) { ExpectFinalShot(play, 1); }},
  };
  return outcomes;
}

// Every event, each answer: the run of answers a, a, a covers answer a of all three events.
TEST(Level3, EveryAnswerReachesTheNextEventOrTheEndWithItsScene) {
  for (int answer : {0, 1}) {
    SCOPED_TRACE("answers " + std::to_string(answer) + " x3");
    LevelPlay play(kLevel3, {answer, answer, answer});
    ASSERT_TRUE(play.ok());
    ASSERT_NE(play.world().FindRoot("Level3"), nullptr) << "the save's level 2 plays the third template";

    for (int event = 0; event < 3; ++event) {
      SCOPED_TRACE("event " + std::to_string(event));
      const std::size_t from = play.records.size();
      ASSERT_TRUE(event < 2 ? play.PlayUntilEvent(event + 1) : play.PlayUntilEnd());
      EXPECT_EQ(crossroads::Game::Instance->curStage, event + 1);

      for (const Outcome& o : Outcomes()) {
        if (o.event != event || o.answer != answer) continue;
        for (const auto& [path, shown] : o.shown) EXPECT_EQ(Obj(play, path).activeSelf(), shown) << path;
        for (const auto& [path, pos] : o.at) EXPECT_LT(Distance(Obj(play, path).position(), pos), 0.01f) << path;
        const auto emojis = play.Since(from, "emoji");
        ASSERT_EQ(emojis.size(), o.emojis.size());
        for (std::size_t i = 0; i < emojis.size(); ++i) {
          EXPECT_EQ(level_test::Lower(emojis[i].value("emoji", "")), o.emojis[i].first);
          EXPECT_EQ(emojis[i].value("object", ""), o.emojis[i].second);
        }
        o.more(play);
      }
    }
    EXPECT_EQ(play.Since(0, "level_event").size(), 3u);
    EXPECT_TRUE(play.errors.empty()) << play.errors.front();
  }
}

// The dog's controller is driven by exactly these trigger names, and the template's dog has
// them: the introduction of event 1 makes it growl.
TEST(Level3, TheDogGrowlsWhenThePlayerComesDownTheLane) {
  LevelPlay play(kLevel3, {0});
  ASSERT_TRUE(play.ok());
  ASSERT_TRUE(play.PlayUntilEvent(1));
  const std::size_t from = play.records.size();
  ASSERT_TRUE(play.StepUntil([&] { return !play.Since(from, "choices").empty(); }));
  const engine::Animator& dog = *Obj(play, "Stage1/Dog").GetComponent<engine::Animator>();
  EXPECT_EQ(dog.currentState(), "agression");
  for (const char* trigger : {"agression", "eat", "run"}) EXPECT_TRUE(dog.HasTrigger(trigger)) << trigger;
  EXPECT_TRUE(Obj(play, "Stage1/Bowl").activeSelf());
  EXPECT_TRUE(play.errors.empty()) << play.errors.front();
}

}  // namespace

namespace {

nlohmann::json& Component(nlohmann::json& node, const std::string& type) {
  for (auto& c : node["components"]) {
    if (c.value("type", "") == type) return c;
  }
  throw std::runtime_error("no component " + type);
}

// A template that lacks what the script drives is refused at the start with one message.
TEST(Level3Template, WhatTheScriptNeedsIsCheckedAtCreation) {
  using level_test::NodeAt;
  const std::vector<level_test::BadTemplate> cases = {
      {"dog_trigger",
       [](nlohmann::json& l, const std::filesystem::path& dir) {
         nlohmann::json dog = nlohmann::json::parse(std::ifstream(dir / "animators/dog.json"));
         dog["triggers"] = {"agression", "eats", "run"};  // misspelt
         dog["transitions"][1]["trigger"] = "eats";
         std::ofstream(dir / "animators/dog_misspelt.json") << dog.dump();
         Component(NodeAt(l, "Stage1/Dog"), "Animator")["controller"] = "animators/dog_misspelt.json";
       },
       "`otherObjects[6]` (Dog): its controller has no trigger \"eat\" (the script sets it)"},
      {"dog_animator",
       [](nlohmann::json& l, const auto&) {
         auto& comps = NodeAt(l, "Stage1/Dog")["components"];
         comps.erase(comps.begin());
       },
       "`otherObjects[6]` (Dog): has no Animator (the script sets its trigger \"agression\")"},
      {"litter_scaler", [](nlohmann::json& l, const auto&) { NodeAt(l, "Stage0/Litter").erase("components"); },
       "`otherObjects[2]` (Litter): has no Scaler (the script scales it)"},
      {"sausage_parent",
       [](nlohmann::json& l, const auto&) {
         l["components"].push_back({{"type", "MoveObject"}, {"ways", {"Ways/SausageThrow"}}});
         l["components"][0]["otherObjects"][4] = "";
       },
       "`otherObjects[4]` (Level3): has no parent (the script detaches it from its parent)"},
      {"hero_items", [](nlohmann::json& l, const auto&) { NodeAt(l, "Hero")["set"][""]["Character"]["handItems"].erase(1); },
       "characters[0] (Hero): `handItems[1]` is missing (the script uses hand items 0 to 1)"},
  };
  level_test::ExpectRefused("Level3", cases);
}

}  // namespace
