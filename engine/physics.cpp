// Fixed-step physics: rigid bodies integrate gravity in the physics phase (frame phase 3) and
// land on the top faces of the static colliders registered with their World.
#include "engine/physics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "engine/content.h"  // the field codecs
#include "engine/world.h"

namespace engine {
namespace {

// How far below a body's lowest point a top face may lie and still count as under it, so
// that a body resting exactly on a face keeps finding it despite float rounding.
constexpr float kContactSlack = 1e-4f;

// The static colliders of each World; colliders join at their creation step and leave at
// their removal step (which also runs when a World goes), so no entry outlives its World.
std::map<const World*, std::vector<Component*>>& Colliders() {
  static std::map<const World*, std::vector<Component*>> colliders;
  return colliders;
}

void Join(Component& collider) { Colliders()[&collider.world()].push_back(&collider); }

void Leave(Component& collider) {
  auto& all = Colliders();
  auto it = all.find(&collider.world());
  if (it == all.end()) return;
  std::erase(it->second, &collider);
  if (it->second.empty()) all.erase(it);
}

// Height of the collider's top face above the point (x, z), or nothing when the point is
// outside its horizontal extent.
std::optional<float> TopAt(const Component& collider, float x, float z) {
  const SceneObject& object = collider.object();
  if (dynamic_cast<const PlaneCollider*>(&collider)) return object.position().y;
  const auto* box = dynamic_cast<const BoxCollider*>(&collider);
  if (!box) return std::nullopt;
  const Vec3 scale = object.lossyScale();
  const Vec3 center = object.position() + box->center * scale;
  const Vec3 half = glm::abs(box->size * scale) * 0.5f;
  if (std::abs(x - center.x) > half.x || std::abs(z - center.z) > half.z) return std::nullopt;
  return center.y + half.y;
}

}  // namespace

void RigidBody::OnFixedStep(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  if (!IsFinite(velocity)) velocity = Vec3{0.0f};
  SceneObject& self = object();
  const Vec3 position = self.position();
  if (useGravity) velocity.y += kGravity * dt;
  Vec3 next = position + velocity * dt;
  if (!IsFinite(next)) {  // runaway speed: stop where it is rather than poison the scene
    velocity = Vec3{0.0f};
    resting_ = false;
    return;
  }

  // The highest shown top face at or below the lowest point, under the body's new place.
  const float bottom = position.y - bottomOffset;
  std::optional<float> support;
  if (auto it = Colliders().find(&world()); it != Colliders().end()) {
    for (const Component* collider : it->second) {
      if (!collider->Alive() || !collider->object().ActiveInHierarchy()) continue;
      const std::optional<float> top = TopAt(*collider, next.x, next.z);
      if (top && *top <= bottom + kContactSlack && (!support || *top > *support)) support = top;
    }
  }

  resting_ = false;
  if (support && velocity.y <= 0.0f && next.y - bottomOffset <= *support) {
    next.y = *support + bottomOffset;
    velocity = Vec3{0.0f};  // no bounce and no sliding: it comes to rest where it lands
    resting_ = true;
  }
  self.SetPosition(next);
}

void BoxCollider::OnCreate() { Join(*this); }
void BoxCollider::OnRemove() { Leave(*this); }
void PlaneCollider::OnCreate() { Join(*this); }
void PlaneCollider::OnRemove() { Leave(*this); }

RigidBody& AddRigidBody(SceneObject& object) {
  if (RigidBody* existing = object.GetComponent<RigidBody>()) return *existing;
  return object.AddComponent<RigidBody>();
}

void RigidBody::Describe(Schema<RigidBody>& schema) {
  schema.Field("useGravity", &RigidBody::useGravity)
      .Field("velocity", &RigidBody::velocity)
      .Field("bottomOffset", &RigidBody::bottomOffset);
}

void BoxCollider::Describe(Schema<BoxCollider>& schema) {
  schema.Field("size", &BoxCollider::size).Field("center", &BoxCollider::center);
}

void PlaneCollider::Describe(Schema<PlaneCollider>&) {}

}  // namespace engine
