// The screen fade: frame counts at a fixed step of 0.02 s, whatever the frame time, and the
// time scale it holds and releases.
#include <functional>

#include <gtest/gtest.h>

#include "engine/widget.h"
#include "engine/world.h"
#include "ui/fade.h"

namespace {

using crossroads::Fade;

// Starts a fade inside the first frame, as the game's callers do.
class Starter : public engine::Component {
 public:
  std::function<void()> run;
  void OnFirstFrame() override { run(); }
};

struct FadeCase {
  const char* name;
  void (Fade::*start)();
  int timeRunsAt;   // the frame of the fade's course that sets the time scale back to 1; 0: never
  float endAlpha;   // opacity once the fade is over
  int lastChange;   // the last frame that changes the opacity
  int darkFrom;     // the first frame at 0.96 or darker
};

TEST(FadeTest, FrameCountsAtFixedStepWhateverTheFrameTime) {
  const FadeCase cases[] = {
      // The accumulated float t needs one step more than 1 / (fixed step / time) to reach 1.
      {"Fading", &Fade::Fading, 151, 0.0f, 201, 49},
      {"FadingOut", &Fade::FadingOut, 26, 0.0f, 51, 1},  // keeps the black it finds until 0.75
      {"FadingIn", &Fade::FadingIn, 0, 0.96f, 24, 24},
  };
  for (const FadeCase& c : cases) {
    for (float frameTime : {1.0f / 60.0f, 0.05f}) {
      SCOPED_TRACE(std::string(c.name) + " at a frame time of " + std::to_string(frameTime));
      engine::World world;
      world.clock().SetFixedStep(0.02f);
      engine::SceneObject& overlay = world.CreateObject("Fade");
      auto& image = overlay.AddComponent<engine::Image>();
      image.color = {0.2f, 0.3f, 0.4f, 0.0f};
      overlay.AddComponent<Fade>();
      EXPECT_EQ(image.color, (engine::Vec4{0.0f, 0.0f, 0.0f, 1.0f}));  // starts black
      overlay.AddComponent<Starter>().run = [&] { (Fade::Instance->*c.start)(); };

      int runsAt = 0;
      int darkFrom = 0;
      int lastChange = 0;
      float alpha = image.color.a;
      for (int frame = 1; frame <= 300; ++frame) {
        world.Step(frameTime);
        // The fade starts in frame 1 (its first step runs at once), so frame n is its n-th step.
        if (runsAt == 0 && world.clock().timeScale() == 1.0f) runsAt = frame;
        if (darkFrom == 0 && image.color.a >= 0.96f) darkFrom = frame;
        if (image.color.a != alpha) lastChange = frame;
        alpha = image.color.a;
      }
      EXPECT_EQ(runsAt, c.timeRunsAt);
      EXPECT_FLOAT_EQ(image.color.a, c.endAlpha);
      EXPECT_EQ(image.color.r, 0.0f);  // only the opacity is animated
      EXPECT_EQ(lastChange, c.lastChange);
      EXPECT_EQ(darkFrom, c.darkFrom);
      EXPECT_EQ(world.clock().timeScale(), c.timeRunsAt == 0 ? 0.0f : 1.0f);
    }
  }
}

}  // namespace
