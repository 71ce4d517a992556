// GalleryPortrait: the figure on a card of the character gallery. When the gallery shows its
// card and the card's character is finished, it points the card's FigureView at the player's
// model, dressed as that character: its skin, and for the character just finished the items its
// four upgrade slots hold (the slots of earlier characters are written over by the later ones,
// so their cards show the skin alone); hand items and emojis are left out. It writes only the
// view's drawing lists; the model itself is not touched.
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
