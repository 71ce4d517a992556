// Clocks: the frame time clamp, scaled and real time, the time scale read once per frame, and
// the fixed steps a frame gets.
#include "engine/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"
#include "support/step_spy.h"

namespace engine {
namespace {

using engine_test::StepSpy;

TEST(Clock, StartsAtFrameZeroWithDefaults) {
  const Clock clock;
  EXPECT_EQ(clock.frame(), 0u);
  EXPECT_FLOAT_EQ(clock.timeScale(), 1.0f);
  EXPECT_FLOAT_EQ(clock.fixedStep(), 0.02f);
  EXPECT_EQ(clock.scaledTime(), 0.0);
  EXPECT_EQ(clock.realTime(), 0.0);
}

TEST(Clock, FrameTimeIsClampedToAThirdOfASecond) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Too long a frame is cut to 1/3 s, but values that are no usable time at all become 0. Infinity
  // belongs to the second group, so it gives 0 and not the upper limit.
  const struct {
    float given;
    float expected;
  } cases[] = {{0.05f, 0.05f}, {1.0f / 3.0f, 1.0f / 3.0f}, {1.0f, 1.0f / 3.0f}, {30.0f, 1.0f / 3.0f},
               {0.0f, 0.0f},   {-0.5f, 0.0f},             {nan, 0.0f},         {inf, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    Clock clock;
    clock.BeginFrame(c.given);
    EXPECT_FLOAT_EQ(clock.realDeltaTime(), c.expected);
    EXPECT_FLOAT_EQ(clock.deltaTime(), c.expected);
    // Real time adds up the clamped value, not the given one: a frame of 30 s moves it on by 1/3
    // s.
    EXPECT_DOUBLE_EQ(clock.realTime(), c.expected);
  }
}

TEST(Clock, ScaledTimeFollowsTheScaleRealTimeDoesNot) {
  Clock clock;
  clock.BeginFrame(0.1f);
  clock.SetTimeScale(0.0f);
  clock.BeginFrame(0.1f);
  EXPECT_FLOAT_EQ(clock.deltaTime(), 0.0f);
  EXPECT_FLOAT_EQ(clock.realDeltaTime(), 0.1f);
  clock.SetTimeScale(0.5f);
  clock.BeginFrame(0.1f);
  EXPECT_FLOAT_EQ(clock.deltaTime(), 0.05f);
  EXPECT_EQ(clock.frame(), 3u);
  // Scaled time is 0.1 + 0 + 0.05 over the three frames, while real time gets the full 0.1 from
  // each.
  EXPECT_NEAR(clock.scaledTime(), 0.15, 1e-6);
  EXPECT_NEAR(clock.realTime(), 0.3, 1e-6);
}

TEST(Clock, BadSettingsAreRefusedWithAWarning) {
  Clock clock;
  const int warnings = Log::WarningCount();
  clock.SetTimeScale(-1.0f);
  // A negative scale ends up as 0, not as the former 1. Bad fixed steps leave the old 0.02 in
  // place, and each of the four calls adds one warning.
  EXPECT_FLOAT_EQ(clock.timeScale(), 0.0f);
  clock.SetTimeScale(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(clock.timeScale(), 0.0f);
  clock.SetFixedStep(0.0f);
  clock.SetFixedStep(-0.01f);
  EXPECT_FLOAT_EQ(clock.fixedStep(), 0.02f);
  EXPECT_EQ(Log::WarningCount(), warnings + 4);
  clock.SetFixedStep(0.01f);
  EXPECT_FLOAT_EQ(clock.fixedStep(), 0.01f);
}

TEST(Clock, TimeScaleSetMidFrameAppliesFromTheNextFrame) {
  World world;
  StepSpy& spy = world.CreateObject("o").AddComponent<StepSpy>(nullptr, "o");
  std::vector<float> seenInLateStep;
  spy.onLateFrame = [&](StepSpy&) { seenInLateStep.push_back(world.clock().deltaTime()); };
  spy.onFrame = [&](StepSpy&) {
    // The frame number is already 2 during the second step. The late part of that same frame still
    // sees 0.1, and the third frame is the first with 0, so scaled time stops at 0.2.
    if (world.clock().frame() == 2) world.clock().SetTimeScale(0.0f);
  };
  for (int i = 0; i < 3; ++i) world.Step(0.1f);
  EXPECT_EQ(seenInLateStep, (std::vector<float>{0.1f, 0.1f, 0.0f}));
  EXPECT_NEAR(world.clock().scaledTime(), 0.2, 1e-6);
}

struct FixedCase {
  const char* name;
  float frameTime;
  float timeScale;
  float fixedStep;
  // Its length is also the number of frames the test runs.
  std::vector<int> stepsPerFrame;
};

class FixedSteps : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSteps, CountPerFrame) {
  const FixedCase& c = GetParam();
  World world;
  world.clock().SetTimeScale(c.timeScale);
  world.clock().SetFixedStep(c.fixedStep);
  StepSpy& spy = world.CreateObject("o").AddComponent<StepSpy>(nullptr, "o");
  std::vector<int> counts;
  for (std::size_t i = 0; i < c.stepsPerFrame.size(); ++i) {
    // The spy counts over its whole life, so the steps of one frame are the difference across one
    // Step.
    const int before = spy.fixedSteps;
    world.Step(c.frameTime);
    counts.push_back(spy.fixedSteps - before);
  }
  EXPECT_EQ(counts, c.stepsPerFrame);
}

// Time that does not fill a step is carried over. With frames of 0.05 and steps of 0.02 the first
// frame gives 2 and leaves 0.01, the next has 0.06 and gives 3. In the last case 2 s is cut to 1/3
// s: 3 steps leave 0.033, then 3 leave 0.067, and the third frame has 0.4 for 4 steps. The case
// names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Clock, FixedSteps,
    ::testing::Values(FixedCase{"oneToAFrame", 0.02f, 1.0f, 0.02f, {1, 1, 1, 1}},
                      FixedCase{"leftoverCarries", 0.05f, 1.0f, 0.02f, {2, 3, 2, 3}},
                      FixedCase{"shortFrames", 0.01f, 1.0f, 0.02f, {0, 1, 0, 1}},
                      FixedCase{"sixtyHertz", 1.0f / 60.0f, 1.0f, 1.0f / 60.0f, {1, 1, 1, 1, 1, 1}},
                      FixedCase{"halfSpeed", 0.04f, 0.5f, 0.02f, {1, 1, 1}},
                      FixedCase{"frozen", 0.1f, 0.0f, 0.02f, {0, 0, 0}},
                      FixedCase{"clampedLongFrame", 2.0f, 1.0f, 0.1f, {3, 3, 4}}),
    [](const ::testing::TestParamInfo<FixedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
