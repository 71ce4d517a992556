// The mood meter: the face follows the sign of the shown value, the marker slides over one
// second of game time, and "big" fires only at exactly 1 or -1.
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "support/game_world.h"
#include "ui/status.h"

namespace {

using crossroads::Status;
using game_test::GameWorld;

struct MeterCase {
  float from;
  float to;
  int type;          // the face at the end
  const char* sprite;
  bool big;
};

TEST(MoodMeter, FaceMarkerAndEmphasis) {
  const MeterCase cases[] = {
      {0.0f, 0.2f, 1, "sprites/face_happy.png", false},
      {0.2f, -0.2f, -1, "sprites/face_sad.png", false},
      {0.6f, 1.0f, 1, "sprites/face_happy.png", true},
      {-0.6f, -1.0f, -1, "sprites/face_sad.png", true},
      {0.6f, 0.99f, 1, "sprites/face_happy.png", false},
      {0.4f, 0.0f, 0, "sprites/face_happy.png", false},  // neutral with no sprite change
  };
  for (const MeterCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    GameWorld w;
    w.Step(30);  // time runs
    Status& status = *Status::Instance;
    if (c.from != 0.0f) {
      status.SetValue(c.from);
      w.Step(61);
    }
    const std::size_t bigBefore = w.Of("anim").size();
    status.SetValue(c.to);
    EXPECT_TRUE(status.panel->activeSelf());
    w.Step(30);
    EXPECT_GT(std::abs(status.value - c.from), 0.0f);
    w.Step(31);
    EXPECT_FLOAT_EQ(status.value, c.to);
    EXPECT_EQ(status.type, c.type);
    EXPECT_FLOAT_EQ(status.smile->anchorMin.x, (c.to + 1.0f) * 0.5f);
    EXPECT_EQ(status.smile->anchorMin, status.smile->anchorMax);
    EXPECT_EQ(status.smile->object().GetComponent<engine::Image>()->sprite.path, c.sprite);
    EXPECT_EQ(status.smile->object().localScale(), engine::Vec3{1.0f});
    bool big = false;
    const auto anims = w.Of("anim");
    for (std::size_t i = bigBefore; i < anims.size(); ++i) big |= anims[i]["op"] == "trigger" && anims[i]["name"] == "big";
    EXPECT_EQ(big, c.big);
    EXPECT_EQ(status.smile->object().GetComponent<engine::Animator>()->enabled, c.big || std::abs(c.from) == 1.0f);
  }
}

TEST(MoodMeter, HoldsStillWhileTimeIsFrozen) {
  GameWorld w;
  w.Step(30);
  w.world().clock().SetTimeScale(0.0f);
  w.Step();  // the new scale holds from the next frame on
  Status::Instance->SetValue(0.6f);
  w.Step(120);
  EXPECT_TRUE(Status::Instance->panel->activeSelf());
  EXPECT_EQ(Status::Instance->value, 0.0f);
  w.world().clock().SetTimeScale(1.0f);
  w.Step(61);
  EXPECT_FLOAT_EQ(Status::Instance->value, 0.6f);
}

}  // namespace
