/*
 * Fills the shared Registry by running each type's Describe and storing its fields, operations and
 * add function. A name that is already taken is skipped, so an earlier registration under it stays
 * in force.
 */
#include "engine/register_engine.h"

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/look.h"
#include "engine/physics.h"
#include "engine/schema.h"
#include "engine/shape.h"
#include "engine/widget.h"

namespace engine {

// Registry::Find returns nullptr for these names until this has run.
void RegisterEngineComponents() {
  Registry& registry = Registry::Instance();
  registry.Register<Camera>("Camera");
  registry.Register<Shape>("Shape");
  registry.Register<Look>("Look");
  registry.Register<Overhead>("Overhead");
  registry.Register<Animator>("Animator");
  registry.Register<RigidBody>("RigidBody");
  registry.Register<BoxCollider>("BoxCollider");
  registry.Register<PlaneCollider>("PlaneCollider");
  registry.Register<Canvas>("Canvas");
  registry.Register<RectTransform>("RectTransform");
  registry.Register<Text>("Text");
  registry.Register<Image>("Image");
  registry.Register<Button>("Button");
  registry.Register<FigureView>("FigureView");
}

}  // namespace engine
