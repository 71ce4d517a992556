/*
 * Turns saved progress into two lists on a FigureView, the parts of the shared player model to
 * draw and those to leave out. The first-frame step decides whether the card may show a figure and
 * which record applies, then DressPortrait rebuilds both lists from the model's skins and upgrades
 * and the preferences.
 */
#include "ui/gallery_portrait.h"

#include "actors/character.h"
#include "engine/content.h"  // the field codecs for Describe
#include "engine/prefs.h"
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
  // A card for a character beyond the current one leaves its view untouched, as does a missing
  // view, Game or model.
  if (!figure || !game || !model || character < 0 || character > game->characterId()) return;
  DressPortrait(*figure, *model, world().prefs(), character, character == game->characterId());
}

void DressPortrait(engine::FigureView& view, const UpgradeCharacter& model, const engine::Prefs& prefs, int character,
                   bool ownSlots) {
  engine::FigureView* figure = &view;
  figure->figure = &model.object();
  // Emptied first, so dressing the same view again doesn't pile up entries from the previous
  // character.
  figure->shown.clear();
  figure->hidden.clear();
  for (std::size_t i = 0; i < model.skins.size(); ++i) {
    (static_cast<int>(i) == character ? figure->shown : figure->hidden).push_back(model.skins[i]);
  }
  // The character just finished wears what its slots hold; an earlier one, whose slots were
  // written over since, what its record of booked levels says it earned (each level's upgrade
  // is good when the level was).
  const std::int32_t booked = prefs.GetInt(saved::BookedKey(character));
  for (int n = 0; n < saved::kUpgradeSlots; ++n) {
    const bool earned = ownSlots || (booked & saved::BookedBit(n)) != 0;
    // In a slot, 1 means good and any other value bad.
    const bool good = ownSlots ? prefs.GetInt(saved::UpgradeKey(n)) == 1 : (booked & saved::GoodBit(n)) != 0;
    for (const auto* items : {&model.goodUpgrades, &model.badUpgrades}) {
      // Either list may be shorter than the number of slots.
      if (n >= static_cast<int>(items->size())) continue;
      // At most one item of the pair is worn. With bit n booked but not good, badUpgrades[n] is
      // shown and goodUpgrades[n] hidden; with the level not booked, both are hidden.
      const bool wear = earned && good == (items == &model.goodUpgrades);
      (wear ? figure->shown : figure->hidden).push_back((*items)[static_cast<std::size_t>(n)]);
    }
  }
  if (model.effect) figure->hidden.push_back(model.effect);
  if (const auto* actor = model.object().GetComponent<Character>()) {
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
