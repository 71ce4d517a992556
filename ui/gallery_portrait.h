// GalleryPortrait: the figure on a card of the character gallery. When the gallery shows its
// card and the card's character is finished, it points the card's FigureView at the player's
// model, dressed as that character: its skin, and the items of its four upgrades (the character
// just finished from its upgrade slots; an earlier one, whose slots later characters wrote over,
// from its record of booked levels, good or bad by each level's verdict); hand items and emojis
// are left out. It writes only the view's drawing lists; the model itself is not touched.
#pragma once

#include "engine/component.h"
#include "engine/object.h"

namespace engine {
class FigureView;
class Prefs;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class UpgradeCharacter;

// Points `view` at the player's model dressed as `character`: its skin, and its upgrades from
// the upgrade slots when `ownSlots` (the character being played), else from its record of
// booked levels; hand items, emojis and the reveal's effect left out. Writes only the view.
void DressPortrait(engine::FigureView& view, const UpgradeCharacter& model, const engine::Prefs& prefs, int character,
                   bool ownSlots);

class GalleryPortrait : public engine::Component {
 public:
  // Authored.
  int character = 0;                    // the card's character number
  engine::Ref<engine::FigureView> view;  // on the card

  void OnFirstFrame() override;

  static void Describe(engine::Schema<GalleryPortrait>& schema);
};

}  // namespace crossroads
