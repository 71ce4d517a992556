// Game clocks: the real clock (wall time, as measured or given by the runner), the scaled
// clock (real frame time x time scale, read once at the start of a frame), the global time
// scale and the engine setting "fixed step".
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class Clock {
 public:
  static constexpr float kMaxFrameTime = 1.0f / 3.0f;
  static constexpr float kDefaultFixedStep = 0.02f;

  // Phase 1 of a frame: advances both clocks by the frame time (clamped to [0, 1/3 s]).
  void BeginFrame(float realFrameTime);

  std::uint64_t frame() const { return frame_; }
  double scaledTime() const { return scaledTime_; }
  double realTime() const { return realTime_; }
  // Scaled frame time of the current frame.
  float deltaTime() const { return deltaTime_; }
  float realDeltaTime() const { return realDeltaTime_; }

  float timeScale() const { return timeScale_; }
  // Takes effect at the next frame's start; a negative or non-finite value becomes 0.
  void SetTimeScale(float scale);
  // Told of every change of the time scale (the World traces them).
  std::function<void(float scale)> onTimeScaleChanged;

  float fixedStep() const { return fixedStep_; }
  void SetFixedStep(float step);

 private:
  std::uint64_t frame_ = 0;
  double scaledTime_ = 0.0;
  double realTime_ = 0.0;
  float deltaTime_ = 0.0f;
  float realDeltaTime_ = 0.0f;
  float timeScale_ = 1.0f;
  float fixedStep_ = kDefaultFixedStep;
};

}  // namespace engine
