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
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

class GalleryPortrait : public engine::Component {
 public:
  // Authored.
  int character = 0;                    // the card's character number
  engine::Ref<engine::FigureView> view;  // on the card

  void OnFirstFrame() override;

  static void Describe(engine::Schema<GalleryPortrait>& schema);
};

}  // namespace crossroads
