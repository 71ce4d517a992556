#include "ui/gallery_portrait.h"

#include "actors/character.h"
#include "engine/content.h"  // the field codecs for Describe
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/saved_progress.h"
#include "ui/upgrade_character.h"

namespace crossroads {

void GalleryPortrait::OnFirstFrame() {
  engine::FigureView* figure = view.get();
  const Game* game = Game::Instance;
  const UpgradeCharacter* model = UpgradeCharacter::Instance;
  if (!figure || !game || !model || character < 0 || character > game->characterId()) return;
  figure->figure = &model->object();
  figure->shown.clear();
  figure->hidden.clear();
  for (std::size_t i = 0; i < model->skins.size(); ++i) {
    (static_cast<int>(i) == character ? figure->shown : figure->hidden).push_back(model->skins[i]);
  }
  const bool ownSlots = character == game->characterId();
  for (int n = 0; n < saved::kUpgradeSlots; ++n) {
    const bool good = world().prefs().GetInt(saved::UpgradeKey(n)) == 1;
    for (const auto* items : {&model->goodUpgrades, &model->badUpgrades}) {
      if (n >= static_cast<int>(items->size())) continue;
      const bool wear = ownSlots && good == (items == &model->goodUpgrades);
      (wear ? figure->shown : figure->hidden).push_back((*items)[static_cast<std::size_t>(n)]);
    }
  }
  if (model->effect) figure->hidden.push_back(model->effect);
  if (const auto* actor = model->object().GetComponent<Character>()) {
    for (const auto& item : actor->handItems) {
      if (item) figure->hidden.emplace_back(&item->object());
    }
    for (const auto& emoji : actor->emojies) figure->hidden.push_back(emoji);
  }
}

void GalleryPortrait::Describe(engine::Schema<GalleryPortrait>& schema) {
  schema.Field("character", &GalleryPortrait::character).Field("view", &GalleryPortrait::view);
}

}  // namespace crossroads
