// Fixed-step physics, kept to what the game needs: a rigid body falls under gravity and comes
// to rest on the static colliders of the content (boxes and planes); with nothing under it
// it keeps falling. A body is treated as its lowest point (no sideways contact).
#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

template <class T>
class Schema;

class RigidBody : public Component {
 public:
  bool useGravity = true;
  Vec3 velocity{0.0f};
  // Distance from the object's pivot down to its lowest point (content may set it).
  float bottomOffset = 0.0f;
  bool resting() const { return resting_; }

  void OnFixedStep(float dt) override;
  static void Describe(Schema<RigidBody>& schema);

 private:
  bool resting_ = false;
};

// An axis-aligned static box (size in the object's local axes, scaled by the object; the
// object's rotation is not applied). A collider on a hidden object holds nothing.
class BoxCollider : public Component {
 public:
  Vec3 size{1.0f};
  Vec3 center{0.0f};
  void OnCreate() override;
  void OnRemove() override;
  static void Describe(Schema<BoxCollider>& schema);
};

// An infinite horizontal plane at the object's height.
class PlaneCollider : public Component {
 public:
  void OnCreate() override;
  void OnRemove() override;
  static void Describe(Schema<PlaneCollider>& schema);
};

inline constexpr float kGravity = -9.81f;

// Adds a rigid body with default settings (gravity on); returns the existing one if any.
RigidBody& AddRigidBody(SceneObject& object);

}  // namespace engine
