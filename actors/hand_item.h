// HandItem: an item attached to a character that can be dropped: it leaves its parent keeping
// its world placement and falls under physics, staying in the scene until the next reload.
#pragma once

#include "engine/component.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

class HandItem : public engine::Component {
 public:
  void Drop();

  static void Describe(engine::Schema<HandItem>& s);
};

}  // namespace crossroads
