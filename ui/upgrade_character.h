// UpgradeCharacter: on the player's character of a level. At its first-frame step it dresses
// the model in the current character's skin and the upgrades of its earlier levels; for the
// reveal it poses the character and the camera; when an upgrade is taken it grows the item.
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

class UpgradeCharacter : public engine::Component {
 public:
  static UpgradeCharacter* Instance;

  // Authored.
  std::vector<engine::Ref<engine::SceneObject>> skins;  // entry i: the look of character i
  std::vector<engine::Ref<engine::SceneObject>> goodUpgrades;  // index = character level 0..3
  std::vector<engine::Ref<engine::SceneObject>> badUpgrades;
  engine::Ref<engine::SceneObject> effect;

  // The reveal pose: character at the reveal spot, camera framing it.
  void Init();
  // Grows the taken item and brings the camera to it.
  void UnlockItem(bool good);

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnRemove() override;

  static void Describe(engine::Schema<UpgradeCharacter>& schema);

 private:
  void SetSkin();
  void UpgradeLevel(int n);
  void UpgradeLevel0() { UpgradeLevel(0); }
  void UpgradeLevel1() { UpgradeLevel(1); }
  void UpgradeLevel2() { UpgradeLevel(2); }
  void UpgradeLevel3() { UpgradeLevel(3); }
  engine::Sequence ItemAnim(engine::Ref<engine::SceneObject> item);
};

}  // namespace crossroads
