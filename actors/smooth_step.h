// One pass of the smooth-motion scheme shared by walks, travels, turns, scalings and camera
// transitions: t = clamp01(t + frame time / duration).
#pragma once

#include <cmath>

#include "engine/math.h"

namespace crossroads {

// A duration of 0 (or less) completes at once, also while the frame time is 0, so that 0 / 0
// never reaches a placement; an endless duration (a speed of 0) never advances.
inline float StepT(float t, float frameTime, float duration) {
  if (!(duration > 0.0f)) return 1.0f;
  const float next = t + frameTime / duration;
  if (std::isnan(next)) return t;
  return engine::Clamp01(next);
}

}  // namespace crossroads
