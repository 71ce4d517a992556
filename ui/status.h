// Status: the mood meter. A face marker slides along its panel from the left edge (meter -1)
// to the right edge (+1) over one second of game time, swaps between a negative, neutral and
// positive face with a shrink-and-grow, and plays "big" when the meter reaches either end.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/refs.h"
#include "engine/sequence.h"

namespace engine {
class RectTransform;
class SceneObject;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class Status : public engine::Component {
 public:
  static Status* Instance;

  // Authored.
  engine::Ref<engine::SceneObject> panel;
  engine::Ref<engine::RectTransform> smile;  // carries an Image and an Animator ("big")
  std::vector<engine::SpriteRef> smileSprites;  // 0 negative, 1 neutral, 2 positive

  float value = 0.0f;  // what the marker shows, in [-1, 1]
  int type = 0;        // -1 negative, 0 neutral, 1 positive

  // Shows the panel and slides the marker to `value`.
  void SetValue(float value);
  void Hide();

  void OnCreate() override;
  void OnRemove() override;

  static void Describe(engine::Schema<Status>& schema);

 private:
  void PlaceMarker();
  engine::Sequence SetValueAnim(float newValue);
  engine::Sequence ChangeTypeAnim();
};

}  // namespace crossroads
