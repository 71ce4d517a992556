/*
 * Runs the upgrade reveal in two steps that share isGood and takenLevel_. ShowUpgrade stores the
 * verdict, opens the panel and shows the matching picture and name; GetUpgrade later relies on
 * that stored verdict to save the upgrade, have the model grow the item and switch the faces.
 * Between and after them, pose() picks its pose name from the same two fields.
 */
#include "ui/upgrades.h"

#include "engine/content.h"  // the field codecs for Describe
#include "engine/log.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/saved_progress.h"
#include "ui/narration.h"
#include "ui/ui_controller.h"
#include "ui/upgrade_character.h"

namespace crossroads {

Upgrades* Upgrades::Instance = nullptr;

namespace {
// Activates the entry and returns it, or returns nullptr for an index outside the list or an empty
// reference. Other entries are left as they are.
engine::SceneObject* ShowEntry(const std::vector<engine::Ref<engine::SceneObject>>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  engine::SceneObject* entry = list[static_cast<std::size_t>(index)].get();
  if (entry) entry->SetActive(true);
  return entry;
}
}  // namespace

void Upgrades::OnCreate() {
  Instance = this;
  // A label without a Text is only reported; ShowUpgrade then skips the name and the rest of the
  // reveal still works.
  if (itemName && !itemName->GetComponent<engine::Text>()) {
    // The reveal belongs to the main scene's interface.
    engine::Log::Error("content", world().mainScene() + ": " + object().Path() + ": Upgrades: `itemName` (" +
                                      itemName->Path() + ") has no Text to show the item's name in");
  }
}

bool Upgrades::Open() const { return upgradePanel && upgradePanel->ActiveInHierarchy(); }

// Changes only a leading ASCII letter: "a golden top hat" becomes "A golden top hat", and other
// first characters or an empty string pass through.
std::string Upgrades::Capitalised(std::string words) {
  if (!words.empty() && words[0] >= 'a' && words[0] <= 'z') words[0] = static_cast<char>(words[0] - 'a' + 'A');
  return words;
}

void Upgrades::OnRemove() {
  // If another instance has registered since, its pointer is kept.
  if (Instance == this) Instance = nullptr;
}

// Before the take, takenLevel_ is -1 and the general pose applies. After it, the level's own pose
// wins if the list reaches that level and the entry isn't empty: taking a good upgrade at level 2
// with two entries in takenPosesGood still gives poseGood. The reference points into this
// component's fields.
const std::string& Upgrades::pose() const {
  const std::vector<std::string>& taken = isGood ? takenPosesGood : takenPosesBad;
  if (takenLevel_ >= 0 && takenLevel_ < static_cast<int>(taken.size()) &&
      !taken[static_cast<std::size_t>(takenLevel_)].empty())
    return taken[static_cast<std::size_t>(takenLevel_)];
  return isGood ? poseGood : poseBad;
}

void Upgrades::ShowUpgrade(bool good) {
  isGood = good;
  // Forgets the previous take, so pose() returns to the general pose for this reveal.
  takenLevel_ = -1;
  if (UIController::Instance) UIController::Instance->ShowUpgradePanel();
  if (upgradePanel) upgradePanel->SetActive(true);
  // Without a Game the level is -1, so the panel still opens but no picture is activated.
  const int level = Game::Instance ? Game::Instance->characterLevel() : -1;
  if (world().trace().Enabled()) {
    world().trace().Record("upgrade", {{"op", "show"}, {"good", good}, {"characterLevel", level}});
  }
  if (lookGood) lookGood->SetActive(good);
  if (lookBad) lookBad->SetActive(!good);
  engine::SceneObject* picture = nullptr;
  if (level >= 0 && level < saved::kUpgradeSlots) picture = ShowEntry(good ? goodUpgrades : badUpgrades, level);
  // The name is only ever drawn: nothing in the game reads the label.
  if (engine::Text* label = itemName ? itemName->GetComponent<engine::Text>() : nullptr) {
    const auto* narration = picture ? picture->GetComponent<Narration>() : nullptr;
    // Cleared when there is no picture or narration, so an earlier item's name doesn't linger.
    label->text = narration ? Capitalised(narration->text) : std::string();
  }
}

void Upgrades::GetUpgrade() {
  Game* game = Game::Instance;
  // Leaves before anything is saved or takenLevel_ changes.
  if (!game) {
    engine::Log::Error("ui", "the upgrade was taken with no Game in the scene");
    return;
  }
  game->EndLevelAfterUpgrade();
  // Read after EndLevelAfterUpgrade, so the saved slot, takenLevel_ and the trace all use the
  // level Game holds once that call returns. Keep this order.
  const int level = game->characterLevel();
  // Stored as 1 or 0, the form DressPortrait reads back for the current character.
  world().prefs().SetInt(saved::UpgradeKey(level), isGood ? 1 : 0);
  takenLevel_ = level;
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
      .Field("lookGood", &Upgrades::lookGood)
      .Field("lookBad", &Upgrades::lookBad)
      .Field("itemName", &Upgrades::itemName)
      .Field("poseGood", &Upgrades::poseGood)
      .Field("poseBad", &Upgrades::poseBad)
      .Field("takenPosesGood", &Upgrades::takenPosesGood)
      .Field("takenPosesBad", &Upgrades::takenPosesBad)
      .Op("GetUpgrade", &Upgrades::GetUpgrade);
}

}  // namespace crossroads
