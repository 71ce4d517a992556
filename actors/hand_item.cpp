// HandItem: dropping detaches the item (keeping its world placement) and gives it gravity.
#include "actors/hand_item.h"

#include "engine/content.h"  // the field codecs
#include "engine/physics.h"
#include "engine/scene_object.h"

namespace crossroads {

void HandItem::Drop() {
  object().SetParent(nullptr, true);
  engine::AddRigidBody(object());
}

void HandItem::Describe(engine::Schema<HandItem>& s) { s.Op("Drop", &HandItem::Drop); }

}  // namespace crossroads
