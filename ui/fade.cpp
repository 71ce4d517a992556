/*
 * Plays stretches of one opacity curve on a black overlay and drives the world's time scale along
 * with it. The three public fades differ only in where they start and stop on the curve and in its
 * length; FadeAnim does the work for them all. Without a panel nothing is drawn, but time is still
 * frozen and released.
 */
#include "ui/fade.h"

#include "engine/content.h"  // the field codecs for Describe
#include "engine/log.h"
#include "engine/math.h"
#include "engine/widget.h"
#include "engine/world.h"

namespace crossroads {

Fade* Fade::Instance = nullptr;

void Fade::OnCreate() {
  Instance = this;
  panel = object().GetComponent<engine::Image>();
  if (!panel) {
    engine::Log::Error("content", object().Path() + ": Fade: no Image on its object to fade");
    return;
  }
  // Every load of the main scene starts behind a black screen.
  panel->color = engine::Vec4{0.0f, 0.0f, 0.0f, 1.0f};
}

void Fade::OnRemove() {
  // Only the registered instance clears the pointer, so removing an older Fade leaves a newer one
  // in place.
  if (Instance == this) Instance = nullptr;
}

void Fade::Fading() { StartSequence(FadeAnim(0.0f, 1.0f, 4.0f, "fading")); }

void Fade::FadingIn() { StartSequence(FadeAnim(0.0f, 0.5f, 2.0f, "fadingIn")); }

void Fade::FadingOut() { StartSequence(FadeAnim(0.5f, 1.0f, 2.0f, "fadingOut")); }

float Fade::OpacityAt(float t) {
  if (t < 0.25f) return 4.0f * t;
  if (t >= 0.75f) return 1.0f - 4.0f * (t - 0.75f);
  return -1.0f;
}

// The time argument is the length of the whole curve from 0 to 1, not of the stretch played:
// FadingIn covers half of 2, so one second of fixed steps.
engine::Sequence Fade::FadeAnim(float startTime, float endTime, float time, const char* kind) {
  engine::World& w = world();
  if (w.trace().Enabled()) w.trace().Record("fade", {{"kind", kind}});
  float t = startTime;
  engine::Vec4 colour = panel ? panel->color : engine::Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  w.clock().SetTimeScale(0.0f);
  bool released = false;
  while (t < endTime) {
    // By the fixed step, not the frame time: the fade runs while game time is frozen.
    t = engine::Clamp01(t + w.clock().fixedStep() / time);
    // Between 0.25 and 0.75 neither branch runs and the opacity holds.
    if (t < 0.25f) {
      colour.a = 4.0f * t;
    } else if (t >= 0.75f) {
      colour.a = 1.0f - 4.0f * (t - 0.75f);
      if (!released) {
        released = true;
        w.clock().SetTimeScale(1.0f);
      }
    }
    if (panel) panel->color = colour;
    co_await engine::WaitFrame();
  }
}

void Fade::Describe(engine::Schema<Fade>& schema) {
  schema.Op("Fading", &Fade::Fading).Op("FadingIn", &Fade::FadingIn).Op("FadingOut", &Fade::FadingOut);
}

}  // namespace crossroads
