// CharacterPanel: the character gallery. Fills every finished character's entry good or bad by
// its tally "chGood" + number, plays the print of the character just finished, and two seconds
// of game time later unlocks the next character's entry.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/sequence.h"

namespace engine {
class SceneObject;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class NewCharacter;

class CharacterPanel : public engine::Component {
 public:
  // Authored: the entries, index = character number (four: 0 to 3).
  std::vector<engine::Ref<NewCharacter>> characters;
  // Authored, optional: shown in place of an unlock after the last character's gallery.
  engine::Ref<engine::SceneObject> storyComplete;

  // Opens and fills the gallery.
  void Init();

  static void Describe(engine::Schema<CharacterPanel>& schema);

 private:
  engine::Sequence InitAnim();
  int characterId_ = 0;
};

}  // namespace crossroads
