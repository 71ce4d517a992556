// Scaler: smooth scaling of its object's local scale.
#include "actors/scaler.h"

#include "actors/smooth_step.h"
#include "engine/content.h"  // the field codecs
#include "engine/world.h"

namespace crossroads {

void Scaler::Scale() { StartSequence(ScaleAnim(newScale, timeScale)); }
void Scaler::Scale(const engine::Vec3& scale) { StartSequence(ScaleAnim(scale, timeScale)); }
void Scaler::Scale(float time) { StartSequence(ScaleAnim(newScale, time)); }

// The target is held by value because the caller's vector may be gone before the sequence ends.
// From scale 1 to 0 in 0.5 s, a first frame of 0.1 s gives t = 0.2 and scale 0.8.
engine::Sequence Scaler::ScaleAnim(engine::Vec3 target, float time) {
  const engine::Vec3 startScale = object().localScale();
  float t = 0.0f;
  while (t < 1.0f) {
    t = StepT(t, world().clock().deltaTime(), time);
    object().SetLocalScale(engine::Lerp(startScale, target, t));
    co_await engine::WaitFrame();
  }
}

void Scaler::Describe(engine::Schema<Scaler>& s) {
  // The cast picks the overload without parameters, as the bare name Scale would be ambiguous.
  s.Field("newScale", &Scaler::newScale)
      .Field("timeScale", &Scaler::timeScale)
      .Op("Scale", static_cast<void (Scaler::*)()>(&Scaler::Scale));
}

}  // namespace crossroads
