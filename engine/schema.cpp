/*
 * Looks up registered types, fields and operations by linear search, returning nullptr when
 * nothing matches.
 */
#include "engine/schema.h"

#include "engine/component.h"

namespace engine {

const FieldInfo* TypeInfo::FindField(std::string_view field) const {
  for (const auto& f : fields) {
    if (f.name == field) return &f;
  }
  return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view op) const {
  for (const auto& o : ops) {
    if (o.name == op) return &o;
  }
  return nullptr;
}

Registry& Registry::Instance() {
  static Registry registry;
  return registry;
}

// The pointer stays valid as more types are registered, since each TypeInfo has its own
// allocation.
const TypeInfo* Registry::Find(std::string_view name) const {
  for (const auto& t : types_) {
    if (t->name == name) return t.get();
  }
  return nullptr;
}

const TypeInfo* Registry::Of(const Component& component) const {
  // typeid gives the dynamic type, so an unregistered subclass of a registered type is not found.
  const std::type_index type(typeid(component));
  for (const auto& t : types_) {
    if (t->type == type) return t.get();
  }
  return nullptr;
}

}  // namespace engine
