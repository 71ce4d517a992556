// The component base: one class per scene role derives from it. Its five steps are called by
// the World in the order written down in world.h; timed sequences are started on a component
// and end with it (removal) or when its object is hidden.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/object.h"
#include "engine/sequence.h"

namespace engine {

class SceneObject;
class World;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  SceneObject& object() const { return *object_; }
  World& world() const;
  // The registered type name ("Character"), or the C++ name when unregistered.
  std::string TypeName() const;

  // Creation step: after every object and component of the same instantiation exists and
  // the authored fields are bound.
  virtual void OnCreate() {}
  // First-frame step: once, at the start of the first frame in which the object is shown.
  virtual void OnFirstFrame() {}
  // Physics phase: once per fixed step of scaled time (engine physics only).
  virtual void OnFixedStep(float /*dt*/) {}
  // Frame step and late frame step: every frame while shown in the hierarchy.
  virtual void OnFrame() {}
  // Controllers' evaluation phase (engine animators only), after the sequences.
  virtual void OnEvaluate() {}
  virtual void OnLateFrame() {}
  // Removal step: when destroyed, also at a scene reload.
  virtual void OnRemove() {}

  // Runs the first pass now; an empty handle when refused (object hidden) or already finished.
  SequenceHandle StartSequence(Sequence sequence);
  // Ends a running sequence; stopping a finished or empty one is harmless.
  void StopSequence(SequenceHandle handle);
  bool IsRunning(SequenceHandle handle) const;

  bool FirstFrameDone() const { return firstFrameDone_; }

  // The per-frame steps a component type overrides: the World walks only the components that
  // have each step, instead of calling every empty one every frame.
  enum Step : std::uint8_t { kFixedStep = 1, kFrame = 2, kEvaluate = 4, kLateFrame = 8 };

 private:
  friend class SceneObject;
  friend class World;
  SceneObject* object_ = nullptr;
  std::uint8_t steps_ = 0;
  bool firstFrameDone_ = false;
  bool created_ = false;
  bool removed_ = false;
};

// The steps T overrides, from the class that declares each member (an inherited one is
// declared by Component itself).
template <class T>
constexpr std::uint8_t StepsOf() {
  std::uint8_t steps = 0;
  if (!std::is_same_v<decltype(&T::OnFixedStep), void (Component::*)(float)>) steps |= Component::kFixedStep;
  if (!std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>) steps |= Component::kFrame;
  if (!std::is_same_v<decltype(&T::OnEvaluate), void (Component::*)()>) steps |= Component::kEvaluate;
  if (!std::is_same_v<decltype(&T::OnLateFrame), void (Component::*)()>) steps |= Component::kLateFrame;
  return steps;
}

}  // namespace engine
