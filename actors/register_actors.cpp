/*
 * Ties the names of the actor components to their classes in the shared engine registry. It has to
 * run before content that uses these names is loaded; a new actor component needs its own line
 * here.
 */
#include "actors/register_actors.h"

#include "actors/bubble.h"
#include "actors/character.h"
#include "actors/hand_item.h"
#include "actors/move_object.h"
#include "actors/path_way.h"
#include "actors/scaler.h"
#include "engine/schema.h"

namespace crossroads {

void RegisterActorsComponents() {
  engine::Registry& registry = engine::Registry::Instance();
  registry.Register<PathWay>("PathWay");
  registry.Register<MoveObject>("MoveObject");
  registry.Register<Bubble>("Bubble");
  registry.Register<Scaler>("Scaler");
  registry.Register<HandItem>("HandItem");
  registry.Register<Character>("Character");
}

}  // namespace crossroads
