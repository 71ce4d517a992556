/*
 * Forwards a component's sequence calls to the World of its object, so they need object_ to be
 * set, and takes its type name from the registry, with the C++ name as fallback.
 */
#include "engine/component.h"

#include <typeinfo>

#include "engine/schema.h"
#include "engine/world.h"

namespace engine {

World& Component::world() const { return object_->world(); }

std::string Component::TypeName() const {
  if (const TypeInfo* info = Registry::Instance().Of(*this)) return info->name;
  return typeid(*this).name();
}

SequenceHandle Component::StartSequence(Sequence sequence) {
  return world().StartSequence(*this, std::move(sequence));
}

void Component::StopSequence(SequenceHandle handle) { world().StopSequence(handle); }

bool Component::IsRunning(SequenceHandle handle) const { return world().IsRunning(handle); }

}  // namespace engine
