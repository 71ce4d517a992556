// Upgrades: the upgrade reveal panel. Told the level's verdict by Game, it shows the matching
// picture, the panel's good or bad dressing (its title and colours) and the item's name, taken
// from the picture's Narration; when the player takes the upgrade it asks Game for the next
// level, saves the slot "upg" + character level and hands the item to UpgradeCharacter.
#pragma once

#include <string>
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
  // Optional dressing: shown by the verdict (the title's words and the colours are theirs).
  engine::Ref<engine::SceneObject> lookGood;
  engine::Ref<engine::SceneObject> lookBad;
  // Optional: a Text given the shown picture's Narration text, capitalised ("A fine top hat").
  engine::Ref<engine::SceneObject> itemName;
  // The animation states the player's model is drawn in while the reveal is up (drawing only:
  // its controller stays as the game set it).
  std::string poseGood;
  std::string poseBad;
  // Optional, by character level like the pictures: the state the model is drawn in once the
  // item is taken, showing it off to the camera closing in on where it is worn (a backpack's
  // wearer turns it to the lens); "" or past the list's end: the verdict's pose stays.
  std::vector<std::string> takenPosesGood;
  std::vector<std::string> takenPosesBad;

  bool isGood = false;

  void ShowUpgrade(bool good);
  void GetUpgrade();

  // The reveal is on screen: its panel is shown.
  bool Open() const;
  // The state the model is drawn in now, by the verdict and, once taken, the item.
  const std::string& pose() const;
  // An item's name as a title: its first letter capitalised.
  static std::string Capitalised(std::string words);

  void OnCreate() override;
  void OnRemove() override;

  static void Describe(engine::Schema<Upgrades>& schema);

 private:
  int takenLevel_ = -1;  // the character level whose item was taken while the reveal is up; -1: none
};

}  // namespace crossroads
