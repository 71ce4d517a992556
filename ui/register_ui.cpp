/*
 * Binds each UI component type to a string name in the engine's shared registry.
 */
#include "ui/register_ui.h"

#include "engine/content.h"  // Registry and the field codecs
#include "ui/character_panel.h"
#include "ui/fade.h"
#include "ui/gallery_portrait.h"
#include "ui/narration.h"
#include "ui/new_character.h"
#include "ui/status.h"
#include "ui/ui_controller.h"
#include "ui/upgrade_character.h"
#include "ui/upgrades.h"

namespace crossroads {

void RegisterUiComponents() {
  auto& registry = engine::Registry::Instance();
  // Each name is spelled exactly as its class. A new component type needs its own line here and
  // its header included above.
  registry.Register<UIController>("UIController");
  registry.Register<Status>("Status");
  registry.Register<Fade>("Fade");
  registry.Register<Upgrades>("Upgrades");
  registry.Register<UpgradeCharacter>("UpgradeCharacter");
  registry.Register<CharacterPanel>("CharacterPanel");
  registry.Register<NewCharacter>("NewCharacter");
  registry.Register<GalleryPortrait>("GalleryPortrait");
  registry.Register<Narration>("Narration");
}

}  // namespace crossroads
