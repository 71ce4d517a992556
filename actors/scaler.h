// Scaler: scales its object smoothly to a target local scale. Every Scale starts its own
// ScaleAnim; two at once both write the scale, the one resumed later winning.
#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/sequence.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

class Scaler : public engine::Component {
 public:
  // Authored.
  engine::Vec3 newScale{0.0f, 0.0f, 0.0f};
  float timeScale = 0.5f;  // the scaling's own duration in seconds, not the game's time scale

  // To newScale in timeScale seconds.
  void Scale();
  // To `scale` (not stored) in timeScale seconds.
  void Scale(const engine::Vec3& scale);
  // To newScale in `time` seconds.
  void Scale(float time);

  static void Describe(engine::Schema<Scaler>& s);

 private:
  engine::Sequence ScaleAnim(engine::Vec3 target, float time);
};

}  // namespace crossroads
