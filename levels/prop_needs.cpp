// The check of a level's props against what its script drives on them.
#include "levels/prop_needs.h"

#include "actors/move_object.h"
#include "actors/scaler.h"
#include "engine/animator.h"
#include "engine/content.h"
#include "engine/world.h"

namespace crossroads {
namespace {

// Whether the prop's controller declares `trigger`. The level is created before the props of its
// own template, so their controllers may not be loaded yet: read the controller's file then.
bool HasTrigger(const engine::Animator& animator, const std::string& trigger) {
  if (animator.HasTrigger(trigger)) return true;
  auto* loader = dynamic_cast<engine::ContentLoader*>(animator.world().templateSource());
  // Only a ContentLoader can supply the controller's file; under another template source, or with
  // no controller path, the trigger counts as missing.
  if (!loader || animator.controller.empty()) return false;
  try {
    const nlohmann::json& definition = loader->Load(animator.controller.path);
    const auto it = definition.find("triggers");
    if (it == definition.end() || !it->is_array()) return false;
    for (const nlohmann::json& name : *it) {
      // The type test comes first because get<std::string>() throws on a value that is not a
      // string.
      if (name.is_string() && name.get<std::string>() == trigger) return true;
    }
  } catch (const engine::ContentError&) {
    // The animator reports its unreadable controller itself.
  }
  return false;
}

// Returns the first unmet need as a fragment that FindMissingProps prefixes with the slot and the
// prop's name, or an empty string when the prop meets them all.
std::string CheckProp(const PropNeeds& need, const engine::SceneObject& prop) {
  if (need.moverWays > 0) {
    const MoveObject* mover = prop.GetComponent<MoveObject>();
    if (!mover) return "has no MoveObject (the script moves it)";
    // With moverWays 2 and a single way in the list, w = 1 fails the size test and `ways[1]` is
    // reported; a slot that exists but holds nothing fails the same way.
    for (int w = 0; w < need.moverWays; ++w) {
      if (static_cast<std::size_t>(w) >= mover->ways.size() || !mover->ways[static_cast<std::size_t>(w)].get())
        return "MoveObject: `ways[" + std::to_string(w) + "]` is missing (the script moves it along way " +
               std::to_string(w) + ")";
    }
  }
  if (need.scaler && !prop.GetComponent<Scaler>()) return "has no Scaler (the script scales it)";
  if (!need.triggers.empty()) {
    const engine::Animator* animator = prop.GetComponentInChildren<engine::Animator>();
    if (!animator) return "has no Animator (the script sets its trigger \"" + need.triggers.front() + "\")";
    for (const std::string& trigger : need.triggers) {
      if (!HasTrigger(*animator, trigger))
        return "its controller has no trigger \"" + trigger + "\" (the script sets it)";
    }
  }
  if (need.parent && !prop.parent()) return "has no parent (the script detaches it from its parent)";
  return {};
}

}  // namespace

std::string FindMissingProps(const std::vector<PropNeeds>& needs,
                             const std::vector<engine::Ref<engine::SceneObject>>& otherObjects) {
  for (const PropNeeds& need : needs) {
    // The sign is tested before the cast, since a negative int becomes a huge std::size_t.
    if (need.index < 0 || static_cast<std::size_t>(need.index) >= otherObjects.size()) continue;
    const engine::SceneObject* prop = otherObjects[static_cast<std::size_t>(need.index)].get();
    if (!prop) continue;
    // The search ends at the first failing prop in the order of `needs`, not of the indices. A
    // result reads: `otherObjects[2]` (Gate): has no Scaler (the script scales it).
    if (std::string m = CheckProp(need, *prop); !m.empty())
      return "`otherObjects[" + std::to_string(need.index) + "]` (" + prop->name() + "): " + m;
  }
  return {};
}

}  // namespace crossroads
