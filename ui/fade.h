// Fade: the full-screen overlay that hides cuts between events and levels. Every fade freezes
// game time (time scale 0) when it starts; the full fade and the fade-out let it run again once,
// at three quarters of their course; the fade to black before a reload leaves it frozen. Fades
// advance by the fixed step every frame, so they run while time is frozen.
#pragma once

#include "engine/component.h"
#include "engine/sequence.h"

namespace engine {
class Image;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class Fade : public engine::Component {
 public:
  static Fade* Instance;

  // The overlay image on this component's object, found at the creation step.
  engine::Image* panel = nullptr;

  // Dark, hold, clear: FadeAnim(0, 1, 4).
  void Fading();
  // To black, left frozen: FadeAnim(0, 0.5, 2).
  void FadingIn();
  // From the hold to clear: FadeAnim(0.5, 1, 2).
  void FadingOut();

  // Opacity of the fade curve at t; a negative result means "leave the opacity as it is".
  static float OpacityAt(float t);

  void OnCreate() override;
  void OnRemove() override;

  static void Describe(engine::Schema<Fade>& schema);

 private:
  engine::Sequence FadeAnim(float startTime, float endTime, float time, const char* kind);
};

}  // namespace crossroads
