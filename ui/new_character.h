// NewCharacter: one entry of the character gallery: its background and print in the good or
// bad variant, and the button that goes on to the next character (once).
#pragma once

#include "engine/component.h"
#include "engine/object.h"
#include "engine/refs.h"

namespace engine {
class Image;
class SceneObject;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class NewCharacter : public engine::Component {
 public:
  // Authored.
  engine::Ref<engine::Image> bg;
  engine::SpriteRef bgGood;
  engine::SpriteRef bgBad;
  engine::Ref<engine::SceneObject> printObj;  // Animator with the state "print"
  engine::Ref<engine::Image> printImg;
  engine::SpriteRef printGood;
  engine::SpriteRef printBad;
  engine::Ref<engine::SceneObject> btn;  // hidden until Unlock

  bool btnClick = false;

  // A character finished before the current one.
  void SetComplete(bool good);
  // The character just finished, with the print's arrival animation.
  void Complete(bool good);
  void Unlock();
  void Btn_OnClick();

  static void Describe(engine::Schema<NewCharacter>& schema);

 private:
  void Show(bool good, bool animatePrint);
};

}  // namespace crossroads
