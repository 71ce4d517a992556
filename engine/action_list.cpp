// Invoking configured action lists: each action finds its component on the target by the
// registered type name and calls the named operation; a fault in one action is logged and
// the rest still run.
#include "engine/action_list.h"

#include "engine/component.h"
#include "engine/log.h"
#include "engine/schema.h"

namespace engine {

void ActionList::Invoke() const {
  // An operation may change the list's owner: the actions are walked from a copy. The copies
  // live on a stack kept from call to call (a nested call stacks its own above), assigned over
  // the last ones so that their texts keep their room: a tap allocates nothing.
  thread_local std::vector<Action> copies;
  thread_local std::size_t used = 0;
  const std::size_t base = used;
  const std::size_t count = actions.size();
  if (copies.size() < base + count) copies.resize(base + count);
  for (std::size_t i = 0; i < count; ++i) copies[base + i] = actions[i];
  used = base + count;
  struct Pop {
    std::size_t base;
    ~Pop() { used = base; }
  } pop{base};
  for (std::size_t i = base; i < base + count; ++i) {
    // By index every time: a nested call may grow the stack under us.
    const auto call = [i] { return copies[i].component + "." + copies[i].op; };
    SceneObject* target = copies[i].target.get();
    if (!target) {
      Log::Error("actions", "the target of " + call() + " is gone");
      continue;
    }
    const int arg = copies[i].arg;
    if (copies[i].component == "SceneObject") {
      if (copies[i].op == "SetActive") {
        target->SetActive(arg != 0);
      } else if (copies[i].op == "Destroy") {
        target->Destroy();
      } else {
        Log::Error("actions", "SceneObject has no op \"" + copies[i].op + "\" (on " + target->Path() + ")");
      }
      continue;
    }
    const TypeInfo* info = Registry::Instance().Find(copies[i].component);
    const OpInfo* op = info ? info->FindOp(copies[i].op) : nullptr;
    if (!op) {
      Log::Error("actions", "unknown op " + call() + " (on " + target->Path() + ")");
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
      Log::Error("actions", target->Path() + " has no " + copies[i].component + " component for " + call());
      continue;
    }
    op->invoke(*component, arg);
  }
}

}  // namespace engine
