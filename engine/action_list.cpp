// Invoking configured action lists: each action finds its component on the target by the
// registered type name and calls the named operation; a fault in one action is logged and
// the rest still run.
#include "engine/action_list.h"

#include "engine/component.h"
#include "engine/log.h"
#include "engine/schema.h"

namespace engine {

void ActionList::Invoke() const {
  // An operation may change the list's owner; walk a copy.
  const std::vector<Action> list = actions;
  for (const Action& action : list) {
    const std::string call = action.component + "." + action.op;
    SceneObject* target = action.target.get();
    if (!target) {
      Log::Error("actions", "the target of " + call + " is gone");
      continue;
    }
    if (action.component == "SceneObject") {
      if (action.op == "SetActive") {
        target->SetActive(action.arg != 0);
      } else if (action.op == "Destroy") {
        target->Destroy();
      } else {
        Log::Error("actions", "SceneObject has no op \"" + action.op + "\" (on " + target->Path() + ")");
      }
      continue;
    }
    const TypeInfo* info = Registry::Instance().Find(action.component);
    const OpInfo* op = info ? info->FindOp(action.op) : nullptr;
    if (!op) {
      Log::Error("actions", "unknown op " + call + " (on " + target->Path() + ")");
      continue;
    }
    Component* component = nullptr;
    for (const auto& c : target->components()) {
      if (c->Alive() && info->matches(*c)) {
        component = c.get();
        break;
      }
    }
    if (!component) {
      Log::Error("actions", target->Path() + " has no " + action.component + " component for " + call);
      continue;
    }
    op->invoke(*component, action.arg);
  }
}

}  // namespace engine
