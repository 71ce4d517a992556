// Bubble: a billboard that faces the main camera in every frame step and, with autoDestroy,
// removes its own object timeDestroy seconds of scaled time after its first frame; with
// untilAnswer, when the next answer after its first frame is taken (a thought of what someone
// wants stays up however long the player takes to choose).
#pragma once

#include "engine/component.h"
#include "engine/object.h"
#include "engine/scene_object.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

class Bubble : public engine::Component {
 public:
  // Authored.
  bool autoDestroy = false;
  float timeDestroy = 2.0f;  // seconds of scaled time
  bool untilAnswer = false;
  // Runtime: the main camera's object, found at the first-frame step.
  engine::Ref<engine::SceneObject> mainCam;

  void OnFirstFrame() override;
  void OnFrame() override;

  static void Describe(engine::Schema<Bubble>& s);

 private:
  int answersAtFirstFrame_ = -1;  // Game's count of answers when first shown; -1: not waiting
};

}  // namespace crossroads
