// Upgrades: the upgrade reveal panel. Told the level's verdict by Game, it shows the matching
// picture; when the player takes the upgrade it asks Game for the next level, saves the slot
// "upg" + character level and hands the item to UpgradeCharacter.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/object.h"

namespace engine {
class SceneObject;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class Upgrades : public engine::Component {
 public:
  static Upgrades* Instance;

  // Authored.
  engine::Ref<engine::SceneObject> upgradePanel;
  std::vector<engine::Ref<engine::SceneObject>> goodUpgrades;  // index = character level 0..3
  std::vector<engine::Ref<engine::SceneObject>> badUpgrades;
  engine::Ref<engine::SceneObject> smileGood;
  engine::Ref<engine::SceneObject> smileBad;

  bool isGood = false;

  void ShowUpgrade(bool good);
  void GetUpgrade();

  void OnCreate() override;
  void OnRemove() override;

  static void Describe(engine::Schema<Upgrades>& schema);
};

}  // namespace crossroads
