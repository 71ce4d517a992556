/*
 * Carries the good or bad verdict of a level from its display to its saving. ShowUpgrade stores
 * the verdict in isGood and opens the panel with the matching picture; GetUpgrade, reached from
 * UIController's button handler, later saves that verdict and has UpgradeCharacter grow the item.
 * ShowUpgrade must therefore come first, or GetUpgrade works with the previous or initial value.
 */
#include "ui/upgrades.h"

#include "engine/content.h"  // the field codecs for Describe
#include "engine/log.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/saved_progress.h"
#include "ui/ui_controller.h"
#include "ui/upgrade_character.h"

namespace crossroads {

Upgrades* Upgrades::Instance = nullptr;

namespace {
// Only switches an entry on; an index outside the list or an empty reference is ignored.
void ShowEntry(const std::vector<engine::Ref<engine::SceneObject>>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  if (engine::SceneObject* entry = list[static_cast<std::size_t>(index)].get()) entry->SetActive(true);
}
}  // namespace

void Upgrades::OnCreate() { Instance = this; }

void Upgrades::OnRemove() {
  if (Instance == this) Instance = nullptr;
}

void Upgrades::ShowUpgrade(bool good) {
  isGood = good;
  if (UIController::Instance) UIController::Instance->ShowUpgradePanel();
  if (upgradePanel) upgradePanel->SetActive(true);
  const int level = Game::Instance ? Game::Instance->characterLevel() : -1;
  if (world().trace().Enabled()) {
    world().trace().Record("upgrade", {{"op", "show"}, {"good", good}, {"characterLevel", level}});
  }
  // With no Game the level is -1, so the panel opens without a picture.
  if (level >= 0 && level < saved::kUpgradeSlots) ShowEntry(good ? goodUpgrades : badUpgrades, level);
}

void Upgrades::GetUpgrade() {
  Game* game = Game::Instance;
  if (!game) {
    engine::Log::Error("ui", "the upgrade was taken with no Game in the scene");
    return;
  }
  game->EndLevelAfterUpgrade();
  // Read after EndLevelAfterUpgrade, so the saved slot uses the level as that call leaves it.
  const int level = game->characterLevel();
  // UpgradeCharacter::UpgradeLevel reads this key back and takes only 1 as good, so both sides
  // must keep the same coding.
  world().prefs().SetInt(saved::UpgradeKey(level), isGood ? 1 : 0);
  if (world().trace().Enabled()) {
    world().trace().Record("upgrade", {{"op", "take"}, {"good", isGood}, {"characterLevel", level}, {"characterId", game->characterId()}});
  }
  if (UpgradeCharacter::Instance) UpgradeCharacter::Instance->UnlockItem(isGood);
  if (smileGood) smileGood->SetActive(isGood);
  if (smileBad) smileBad->SetActive(!isGood);
}

void Upgrades::Describe(engine::Schema<Upgrades>& schema) {
  schema.Field("upgradePanel", &Upgrades::upgradePanel)
      .Field("goodUpgrades", &Upgrades::goodUpgrades)
      .Field("badUpgrades", &Upgrades::badUpgrades)
      .Field("smileGood", &Upgrades::smileGood)
      .Field("smileBad", &Upgrades::smileBad)
      .Op("GetUpgrade", &Upgrades::GetUpgrade);
}

}  // namespace crossroads
