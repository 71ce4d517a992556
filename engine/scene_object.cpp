/*
 * Keeps a tree of objects whose world placement is recomputed from the local values on each read,
 * while the shown flag is cached and pushed down the tree when it changes. World setters convert
 * into the parent's space and end in the local setters, which refuse non-finite input. The World
 * is told when objects are shown or hidden and when components are attached, and it carries out
 * deferred removal.
 */
#include "engine/scene_object.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>  // translate, scale

#include "engine/log.h"
#include "engine/world.h"

namespace engine {

SceneObject::SceneObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

std::string SceneObject::Path() const {
  std::string path = name_;
  for (const SceneObject* p = parent_; p; p = p->parent_) path = p->name_ + "/" + path;
  return path;
}

// Stopping when the flag is unchanged is sound because the children's flags derive from this one.
// A child with active_ false stays hidden when its parent is shown, and its own subtree is not
// visited.
void SceneObject::RefreshShown(bool parentShown) {
  const bool shown = active_ && parentShown;
  if (shown == shown_) return;
  shown_ = shown;
  if (shown) world_->OnObjectShown();
  for (SceneObject* child : children_) child->RefreshShown(shown);
}

void SceneObject::SetActive(bool active) {
  if (active_ == active) return;
  const bool wasShown = shown_;
  active_ = active;
  RefreshShown(!parent_ || parent_->shown_);
  // Counts even when a hidden ancestor keeps the object out of view.
  if (active) shownOrder_ = ++world_->shownCount_;
  if (wasShown && !active) world_->OnObjectHidden(*this);
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
  if (parent == parent_) return;
  // Walks up from the new parent before anything changes, so a refused attachment leaves the tree
  // intact. A cycle would make the parent walks endless.
  for (SceneObject* p = parent; p; p = p->parent_) {
    if (p == this) {
      Log::Error("scene", "cannot attach " + Path() + " under its own descendant " + parent->Path());
      return;
    }
  }
  // Must be read before parent_ changes, because these getters compose through the old parent.
  const Vec3 worldPos = keepWorld ? position() : Vec3{0.0f};
  const Quat worldRot = keepWorld ? rotation() : Identity();
  const Vec3 worldScale = keepWorld ? lossyScale() : Vec3{1.0f};
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  RefreshShown(!parent_ || parent_->shown_);
  if (keepWorld) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3{1.0f};
    // A zero parent axis cannot be divided out, so the world scale is taken as local there.
    // Otherwise world scale 6 under parent scale 2 gives local 3.
    localScale_ = Vec3{ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                       ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                       ps.z != 0 ? worldScale.z / ps.z : worldScale.z};
  }
  if (!ActiveInHierarchy()) world_->OnObjectHidden(*this);
}

SceneObject* SceneObject::Child(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

// An empty path returns this object, and empty parts are skipped, so "Body//Head" equals
// "Body/Head". Going ".." above a root gives nullptr. Among children with equal names the first
// not pending destruction wins.
SceneObject* SceneObject::Find(std::string_view path) const {
  const SceneObject* current = this;
  while (!path.empty() && current) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    if (part == "." || part.empty()) {
      next = current;
    } else if (part == "..") {
      next = current->parent_;
    } else {
      for (SceneObject* child : current->children_) {
        if (child->name_ == part && !child->pendingDestroy_) {
          next = child;
          break;
        }
      }
    }
    current = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(current);
}

void SceneObject::SetLocalPosition(const Vec3& p) {
  if (!IsFinite(p)) {
    Log::Error("scene", "refused a non-finite position for " + Path());
    return;
  }
  localPosition_ = p;
}

void SceneObject::SetLocalRotation(const Quat& q) {
  if (!IsFinite(q)) {
    Log::Error("scene", "refused a non-finite rotation for " + Path());
    return;
  }
  localRotation_ = glm::normalize(q);
}

void SceneObject::SetLocalScale(const Vec3& s) {
  if (!IsFinite(s)) {
    Log::Error("scene", "refused a non-finite scale for " + Path());
    return;
  }
  localScale_ = s;
}

// Scales, rotates, then translates: local x 1 under an unrotated parent at x 10 with scale 2 gives
// 12.
Vec3 SceneObject::position() const {
  if (!parent_) return localPosition_;
  return parent_->position() + Rotate(parent_->rotation(), parent_->lossyScale() * localPosition_);
}

Quat SceneObject::rotation() const {
  if (!parent_) return localRotation_;
  return glm::normalize(parent_->rotation() * localRotation_);
}

Vec3 SceneObject::lossyScale() const {
  if (!parent_) return localScale_;
  return parent_->lossyScale() * localScale_;
}

// Undoes position() in reverse order: world x 12 under that parent gives (12 - 10) / 2 = 1. An
// axis with zero parent scale gets local 0.
void SceneObject::SetPosition(const Vec3& p) {
  if (!parent_) {
    SetLocalPosition(p);
    return;
  }
  const Vec3 s = parent_->lossyScale();
  const Vec3 local = Rotate(glm::inverse(parent_->rotation()), p - parent_->position());
  SetLocalPosition(Vec3{s.x != 0 ? local.x / s.x : 0.0f, s.y != 0 ? local.y / s.y : 0.0f,
                        s.z != 0 ? local.z / s.z : 0.0f});
}

void SceneObject::SetRotation(const Quat& q) {
  if (!parent_) {
    SetLocalRotation(q);
    return;
  }
  SetLocalRotation(glm::inverse(parent_->rotation()) * q);
}

void SceneObject::SetForward(const Vec3& direction) { SetRotation(LookRotation(direction, rotation())); }

void SceneObject::LookAt(const Vec3& point) { SetRotation(FacePoint(position(), point, rotation())); }

glm::mat4 SceneObject::WorldMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), position());
  m *= glm::mat4_cast(rotation());
  return glm::scale(m, lossyScale());
}

void SceneObject::Destroy(float delaySeconds) { world_->ScheduleDestroy(*this, delaySeconds); }

void SceneObject::KeepAcrossReloads() {
  if (parent_) {
    Log::Warning("scene", "only root objects can be kept across reloads: " + Path());
    return;
  }
  kept_ = true;
}

Component& SceneObject::Attach(std::unique_ptr<Component> component, std::uint8_t steps) {
  component->object_ = this;
  component->steps_ = steps;
  // Taken before the move, which leaves `component` null. The object and steps are set first so
  // that the World registers a component that already knows its owner.
  Component& ref = *component;
  components_.push_back(std::move(component));
  world_->RegisterComponent(ref);
  return ref;
}

void SceneObject::MarkTreeRemoved() {
  for (SceneObject* child : children_) child->MarkTreeRemoved();
  for (auto& c : components_) c->MarkRemoved();
  MarkRemoved();
}

}  // namespace engine
