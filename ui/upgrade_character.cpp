/*
 * Shows the player's character with its skin and upgrade items, and stages the reveal of a new
 * item. On the first frame it restores earlier items from the saved flags; later Init sets the
 * pose and UnlockItem grows the item and moves the camera to it. Item lists and saved flags share
 * one index, the character level, which is read from Game at each use.
 */
#include "ui/upgrade_character.h"

#include <algorithm>

#include "actors/character.h"
#include "camera/cam.h"
#include "engine/content.h"  // the field codecs for Describe
#include "engine/log.h"
#include "engine/math.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/saved_progress.h"

namespace crossroads {

UpgradeCharacter* UpgradeCharacter::Instance = nullptr;

namespace {

const engine::Vec3 kRevealSpot{0.0f, 1000.0f, 0.0f};
// Sits 3 units along x and 2 above kRevealSpot, so the two must be moved together to keep the
// framing.
const engine::Vec3 kRevealCamera{3.0f, 1002.0f, 0.0f};
const engine::Vec3 kRevealCameraAngles{15.0f, -90.0f, 0.0f};

// Gives null for an index outside the list as well as for an empty reference, so callers need just
// one test. The -1 used when there is no Game ends here too.
engine::SceneObject* Entry(const std::vector<engine::Ref<engine::SceneObject>>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(index)].get();
}

}  // namespace

void UpgradeCharacter::OnCreate() { Instance = this; }

void UpgradeCharacter::OnRemove() {
  if (Instance == this) Instance = nullptr;
}

void UpgradeCharacter::OnFirstFrame() {
  SetSkin();
  // The items of the character's earlier levels, latest first.
  const int level = Game::Instance ? Game::Instance->characterLevel() : 0;
  // The current level's own item is left out: level 2 restores items 1 and 0, and level 0 restores
  // none. The cap keeps n inside the saved slots.
  for (int n = std::min(level, saved::kUpgradeSlots) - 1; n >= 0; --n) UpgradeLevel(n);
}

// Without a Game skin 0 is shown; an id that matches no entry switches every skin off.
void UpgradeCharacter::SetSkin() {
  const int character = Game::Instance ? Game::Instance->characterId() : 0;
  for (std::size_t i = 0; i < skins.size(); ++i) {
    if (skins[i]) skins[i]->SetActive(static_cast<int>(i) == character);
  }
}

void UpgradeCharacter::UpgradeLevel(int n) {
  // Only exactly 1 is good: a missing key or any other value shows the bad item.
  const bool good = world().prefs().GetInt(saved::UpgradeKey(n)) == 1;
  if (engine::SceneObject* item = Entry(goodUpgrades, n)) item->SetActive(good);
  if (engine::SceneObject* item = Entry(badUpgrades, n)) item->SetActive(!good);
}

void UpgradeCharacter::Init() {
  if (auto* character = object().GetComponent<Character>()) {
    character->HideAllHandItems();
    character->StopMoveOrRun();
    character->SetAnim(AnimationType::idle);
    character->SetRotation(135.0f);
  } else {
    engine::Log::Error("ui", object().Path() + ": UpgradeCharacter: no Character on its object");
  }
  // Off whatever it rides on (the bus driver of the fourth level) to the level's own root: the
  // spot is a world place, and a moving parent would carry the model out of the camera's view.
  engine::SceneObject* root = object().parent();
  while (root && root->parent()) root = root->parent();
  if (root && object().parent() != root) object().SetParent(root, true);
  // Set after the change of parent, so the spot is applied under the parent the character keeps.
  object().SetPosition(kRevealSpot);
  if (Cam* cam = Cam::Instance) {
    cam->StartStatic();
    cam->SetPositionAndRotation(kRevealCamera, kRevealCameraAngles);
  }
}

void UpgradeCharacter::UnlockItem(bool good) {
  const int level = Game::Instance ? Game::Instance->characterLevel() : -1;
  engine::SceneObject* item = Entry(good ? goodUpgrades : badUpgrades, level);
  // Reached with level -1 when there is no Game, or when the list has no item for this level;
  // neither the growth nor the camera move then starts.
  if (!item) {
    engine::Log::Error("ui", object().Path() + ": UpgradeCharacter: no " + (good ? "good" : "bad") +
                                 " item for character level " + std::to_string(level));
    return;
  }
  StartSequence(ItemAnim(item));
  if (Cam* cam = Cam::Instance) {
    // The camera goes 2 units along x and 0.5 above the item, keeping the angles of the reveal
    // pose.
    cam->SetPositionAndRotation(item->position() + engine::Vec3{2.0f, 0.5f, 0.0f}, kRevealCameraAngles, 0.5f);
  }
}

engine::Sequence UpgradeCharacter::ItemAnim(engine::Ref<engine::SceneObject> item) {
  if (!item) co_return;
  if (effect) {
    effect->SetActive(true);
    effect->SetPosition(item->position());
  }
  item->SetActive(true);
  float t = 0.0f;
  const float time = 0.5f;
  // Read before the loop, whose first write replaces the scale; read later, it would give a partly
  // grown size as the target.
  const engine::Vec3 endScale = item->localScale();
  while (t < 1.0f) {
    // Advances by frame time: at 0.1 s a frame t gains 0.2, so an item with end scale 2 is first
    // drawn at 0.4.
    t = engine::Clamp01(t + world().clock().deltaTime() / time);
    // The item may have been removed during the previous frame's wait.
    if (!item) co_return;
    item->SetLocalScale(engine::Lerp(engine::Vec3{0.0f}, endScale, t));
    co_await engine::WaitFrame();
  }
}

void UpgradeCharacter::Describe(engine::Schema<UpgradeCharacter>& schema) {
  schema.Field("skins", &UpgradeCharacter::skins)
      .Field("goodUpgrades", &UpgradeCharacter::goodUpgrades)
      .Field("badUpgrades", &UpgradeCharacter::badUpgrades)
      .Field("effect", &UpgradeCharacter::effect);
}

}  // namespace crossroads
