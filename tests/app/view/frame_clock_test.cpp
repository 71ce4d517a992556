// The frame clock that every graphical frontend steps by: measured intervals, the fixed frame
// time, and a resume that does not hand the time spent away to the game.
#include <gtest/gtest.h>

#include "app/view/game_view.h"

namespace crossroads {
namespace {

TEST(FrameClock, MeasuresIntervalsAndSkipsTheTimeAwayAfterARestart) {
  FrameClock clock;
  clock.Restart(10.0);
  EXPECT_FLOAT_EQ(clock.Tick(10.016), 0.016f);
  EXPECT_FLOAT_EQ(clock.Tick(10.050), 0.034f);
  // Hidden for a minute: the first frame after the resume counts from the resume.
  clock.Restart(70.0);
  EXPECT_FLOAT_EQ(clock.Tick(70.016), 0.016f);
  // An animation frame stamped a little before the resume gives no negative frame.
  clock.Restart(80.0);
  EXPECT_FLOAT_EQ(clock.Tick(79.999), 0.0f);
}

TEST(FrameClock, AFixedFrameTimeWhateverTheClockSays) {
  FrameClock clock(1.0f / 60.0f);
  clock.Restart(0.0);
  EXPECT_FLOAT_EQ(clock.Tick(0.5), 1.0f / 60.0f);
  EXPECT_DOUBLE_EQ(clock.measured(), 0.5);
}

}  // namespace
}  // namespace crossroads
