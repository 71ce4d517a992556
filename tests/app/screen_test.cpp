// Tall phones: the canvas a screen of each shape shows (720 wide, as tall as the screen makes
// it), the mapping of pixels to canvas points and back, the HUD's band held to the top edge and
// its answers to the bottom edge, both inside the safe insets, and the lens widened so the
// reference picture keeps its width and sits whole in the middle of the taller one.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/framing.h"
#include "engine/camera.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "render/viewport.h"
#include "support/game_world.h"
#include "ui/fade.h"
#include "ui/ui_controller.h"
#include "ui/upgrades.h"

namespace {

using engine::Vec2;

struct Shape {
  const char* name;
  int width, height;  // drawable pixels
  float canvasHeight;
};
// A 360x640 phone at 2x, a 360x780 one at 2x, a 1080x2520 one at 1x.
constexpr Shape kShapes[] = {{"9:16", 720, 1280, 1280.0f}, {"9:19.5", 720, 1560, 1560.0f}, {"9:21", 1080, 2520, 1680.0f}};

TEST(TallScreen, TheCanvasFillsThePortraitScreenAndMapsPointsBothWays) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const render::Viewport v = render::Viewport::Fit(shape.width, shape.height);
    EXPECT_TRUE(v.CoversWindow()) << "no bars";
    EXPECT_FLOAT_EQ(v.canvas.x, 720.0f);
    EXPECT_NEAR(v.canvas.y, shape.canvasHeight, 1e-2f);
    EXPECT_NEAR(v.tallness(), shape.canvasHeight / 1280.0f, 1e-5f);
    const float w = static_cast<float>(shape.width), h = static_cast<float>(shape.height);
    // The screen's corners are the canvas's (the window's y runs down, the canvas's up).
    EXPECT_NEAR(v.CanvasPoint(0.0f, 0.0f).y, shape.canvasHeight, 1e-2f);
    EXPECT_NEAR(v.CanvasPoint(w, h).x, 720.0f, 1e-2f);
    EXPECT_NEAR(v.CanvasPoint(w, h).y, 0.0f, 1e-2f);
    for (const Vec2 p : {Vec2{100.0f, 200.0f}, Vec2{650.0f, shape.canvasHeight - 30.0f}}) {
      const Vec2 back = v.CanvasPoint(v.WindowPoint(p).x, v.WindowPoint(p).y);
      EXPECT_NEAR(back.x, p.x, 1e-2f);
      EXPECT_NEAR(back.y, p.y, 1e-2f);
    }
    // The world told of the same screen lays its canvases out on the same canvas.
    EXPECT_NEAR(engine::CanvasOf({720.0f, 1280.0f}, {shape.width, shape.height}).size.y, v.canvas.y, 1e-3f);
  }
  // A screen wider than 9:16 still shows the reference canvas, with bars at the sides.
  const render::Viewport wide = render::Viewport::Fit(1000, 1280);
  EXPECT_EQ(wide.canvas.y, 1280.0f);
  EXPECT_EQ(wide.width, 720);
  EXPECT_EQ(wide.x, 140);
}

TEST(TallScreen, TheBandHoldsToTheTopAndTheAnswersToTheBottomInsideTheSafeArea) {
  game_test::GameWorld w({{"level", 0}});
  w.Step();
  crossroads::UIController& hud = *crossroads::UIController::Instance;
  hud.ShowChooseButtons("Yes", "No");
  w.Step(60);  // grown to full size
  auto rect = [](const engine::SceneObject* o) { return o->GetComponent<engine::RectTransform>()->Rect(); };
  engine::SceneObject* caption = &hud.levelText->object();
  engine::SceneObject* answer = hud.chooseButton2.get();  // the lower one
  engine::SceneObject* fade = &crossroads::Fade::Instance->panel->object();
  // The header of the good verdict's dressing.
  const engine::SceneObject* reveal = crossroads::Upgrades::Instance->lookGood->Find("Header");
  ASSERT_NE(reveal, nullptr);
  // At 9:16 with no insets: the layout as authored.
  const float captionGap = 1280.0f - rect(caption).max.y;
  const float answerGap = rect(answer).min.y;
  const float headerGap = 1280.0f - rect(reveal).max.y;
  const crossroads::FreeArea authored = crossroads::CurrentFreeArea(w.world());
  EXPECT_GT(captionGap, 0.0f);
  EXPECT_GT(answerGap, 0.0f);

  struct Inset {
    float top, bottom;  // pixels
  };
  for (const Shape& shape : kShapes) {
    // A notch and a home indicator: 47 and 34 CSS pixels on a phone at 3x.
    for (const Inset inset : {Inset{0.0f, 0.0f}, Inset{141.0f, 102.0f}}) {
      SCOPED_TRACE(std::string(shape.name) + (inset.top > 0.0f ? " with insets" : ""));
      w.world().SetScreen({shape.width, shape.height, inset.top, inset.bottom});
      const render::Viewport v = render::Viewport::Fit(shape.width, shape.height);
      const float top = v.canvas.y, insetTop = inset.top / v.scale, insetBottom = inset.bottom / v.scale;
      // Same sizes in canvas units, the same distance from the safe area's edges.
      EXPECT_NEAR(top - rect(caption).max.y, captionGap + insetTop, 1e-2f);
      EXPECT_NEAR(rect(answer).min.y, answerGap + insetBottom, 1e-2f);
      EXPECT_EQ(rect(answer).Size(), Vec2(640.0f, 128.0f));
      // A panel's child (the reveal's header) keeps to the safe area its stretched parent passes on.
      EXPECT_NEAR(top - rect(reveal).max.y, headerGap + insetTop, 1e-2f);
      // What spans the height covers the screen to its edges: the fade hides everything.
      EXPECT_EQ(rect(fade).min, Vec2(0.0f));
      EXPECT_EQ(rect(fade).max, Vec2(720.0f, top));
      // The band stays above the free area and the answers below it (the framing check's edges).
      const crossroads::FreeArea area = crossroads::CurrentFreeArea(w.world());
      EXPECT_NEAR(area.top, top - (1280.0f - authored.top) - insetTop, 1e-2f);
      EXPECT_NEAR(area.bottom, authored.bottom + insetBottom, 1e-2f);
      // A tap at the answer's pixel reaches it.
      const Vec2 pixel = v.WindowPoint(engine::CenterOf(*answer));
      EXPECT_EQ(engine::HitTestAll(w.world(), v.CanvasPoint(pixel.x, pixel.y)),
                answer->GetComponent<engine::Button>());
    }
  }
}

TEST(TallScreen, TheLensKeepsTheReferencePictureWholeInTheMiddle) {
  game_test::GameWorld w({{"level", 0}});
  w.Step();
  engine::Camera* camera = w.world().MainCamera();
  ASSERT_NE(camera, nullptr);
  engine::SceneObject& eye = camera->object();
  eye.SetPosition({0.0f, 0.0f, 0.0f});
  eye.SetRotation(engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  const float tanHalf = std::tan(glm::radians(camera->fieldOfView) * 0.5f);
  // The corner of what the reference canvas shows at a depth of 5.
  const engine::Vec3 corner{5.0f * tanHalf * 720.0f / 1280.0f, 5.0f * tanHalf, 5.0f};
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    w.world().SetScreen({shape.width, shape.height});
    const auto at = crossroads::ProjectToCanvas(w.world(), corner);
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->first.x, 720.0f, 0.05f) << "the picture's width is kept";
    EXPECT_NEAR(at->first.y, 1280.0f + (shape.canvasHeight - 1280.0f) / 2.0f, 0.05f) << "the extra splits above and below";
  }
  EXPECT_FLOAT_EQ(camera->FieldOfViewFor(1.0f), camera->fieldOfView);
}

}  // namespace
