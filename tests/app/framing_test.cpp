// The geometry the framing check stands on: the free area the HUD leaves (the band's lowest
// edge at the top, the answers' top while they are offered) and the projection through the
// main camera onto the 720x1280 canvas.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/framing.h"
#include "engine/camera.h"
#include "engine/world.h"
#include "support/game_world.h"
#include "ui/ui_controller.h"

namespace {

TEST(Framing, TheFreeAreaLiesBetweenTheBandAndTheOfferedAnswers) {
  game_test::GameWorld w({{"level", 0}});
  w.Step();
  crossroads::UIController& hud = *crossroads::UIController::Instance;
  // The stage banner shows low on the screen at the start of each event, within the answers'
  // band (the subtitle under it), and bounds it.
  ASSERT_TRUE(hud.stageInfo->activeSelf());
  const float banner = crossroads::CurrentFreeArea(w.world()).bottom;
  EXPECT_GT(banner, 150.0f);
  EXPECT_LT(banner, 355.0f);
  hud.stageInfo->SetActive(false);
  const crossroads::FreeArea idle = crossroads::CurrentFreeArea(w.world());
  EXPECT_FALSE(idle.buttons);
  EXPECT_EQ(idle.bottom, 0.0f);
  // The band: caption, stage marks and mood meter within the top 160 units, hidden or not.
  EXPECT_GE(idle.top, 1280.0f - 160.0f);
  EXPECT_LT(idle.top, 1280.0f - 100.0f);

  hud.ShowChooseButtons("Yes", "No");
  const crossroads::FreeArea offered = crossroads::CurrentFreeArea(w.world());
  EXPECT_TRUE(offered.buttons);
  EXPECT_EQ(offered.top, idle.top);
  EXPECT_GT(offered.bottom, 300.0f);  // the answers' top, at full size while they grow
  EXPECT_LT(offered.bottom, 400.0f);
}

TEST(Framing, PointsProjectThroughTheMainCamera) {
  game_test::GameWorld w({{"level", 0}});
  w.Step();
  engine::Camera* camera = w.world().MainCamera();
  ASSERT_NE(camera, nullptr);
  engine::SceneObject& eye = camera->object();
  eye.SetPosition({0.0f, 0.0f, 0.0f});
  eye.SetRotation(engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  const float tanHalf = std::tan(glm::radians(camera->fieldOfView) * 0.5f);

  const auto centre = crossroads::ProjectToCanvas(w.world(), {0.0f, 0.0f, 5.0f});
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->first.x, 360.0f, 1e-3f);
  EXPECT_NEAR(centre->first.y, 640.0f, 1e-3f);
  EXPECT_NEAR(centre->second, 5.0f, 1e-4f);
  // The lens's upper edge is the canvas's top; +x is to the right.
  const auto top = crossroads::ProjectToCanvas(w.world(), {0.0f, 5.0f * tanHalf, 5.0f});
  EXPECT_NEAR(top->first.y, 1280.0f, 1e-2f);
  const auto right = crossroads::ProjectToCanvas(w.world(), {5.0f * tanHalf * 720.0f / 1280.0f, 0.0f, 5.0f});
  EXPECT_NEAR(right->first.x, 720.0f, 1e-2f);
  EXPECT_FALSE(crossroads::ProjectToCanvas(w.world(), {0.0f, 0.0f, -1.0f})) << "behind the camera";
}

}  // namespace
