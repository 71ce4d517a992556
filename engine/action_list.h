// Configured action lists: authored lists of calls, each naming a target object, a component
// type on it and a registered operation (with an optional integer argument), invoked in order.
// The built-in component name "SceneObject" offers "SetActive" (argument 0 or 1) and "Destroy".
#pragma once

#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/scene_object.h"

namespace engine {

struct Action {
  Ref<SceneObject> target;
  std::string component;  // registered type name, or "SceneObject"
  std::string op;
  int arg = 0;
};

class ActionList {
 public:
  std::vector<Action> actions;
  // Calls every action in order; a target that has gone, or an unknown operation, logs an
  // error naming it and the list goes on.
  void Invoke() const;
  bool empty() const { return actions.empty(); }
};

}  // namespace engine
