/*
 * Both clocks advance from one clamped frame time, so a 2 s hitch at scale 0.5 adds a third of a
 * second of real time and a sixth of scaled time.
 */
#include "engine/clock.h"

#include <cmath>

#include "engine/log.h"

namespace engine {

void Clock::BeginFrame(float realFrameTime) {
  if (!std::isfinite(realFrameTime) || realFrameTime < 0.0f) realFrameTime = 0.0f;
  if (realFrameTime > kMaxFrameTime) realFrameTime = kMaxFrameTime;
  ++frame_;
  realDeltaTime_ = realFrameTime;
  deltaTime_ = realFrameTime * timeScale_;
  realTime_ += realDeltaTime_;
  scaledTime_ += deltaTime_;
}

void Clock::SetTimeScale(float scale) {
  if (!std::isfinite(scale) || scale < 0.0f) {
    Log::Warning("time", "a negative or non-finite time scale becomes 0");
    scale = 0.0f;
  }
  // Compared before the store, so setting the same scale again calls no listener, and a listener
  // that reads the clock sees the new scale.
  const bool changed = scale != timeScale_;
  timeScale_ = scale;
  if (changed && onTimeScaleChanged) onTimeScaleChanged(scale);
}

void Clock::SetFixedStep(float step) {
  if (!std::isfinite(step) || step <= 0.0f) {
    Log::Warning("time", "the fixed step must be positive; keeping " + std::to_string(fixedStep_));
    return;
  }
  fixedStep_ = step;
}

}  // namespace engine
