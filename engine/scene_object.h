// A scene object: name, shown flag, parent and ordered children, local placement (position,
// unit rotation, scale) and the components it carries. World placement composes through the
// parents. Objects are owned by their World; removal is deferred to the end of the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/pool.h"

namespace engine {

class Component;
class World;
class SceneObject;

// An object's children and components, in pooled memory (engine/pool.h).
using ObjectList = std::vector<SceneObject*, pool::Allocator<SceneObject*>>;
using ComponentList = std::vector<std::unique_ptr<Component>, pool::Allocator<std::unique_ptr<Component>>>;

class SceneObject : public Object {
 public:
  SceneObject(World& world, std::string name);
  ~SceneObject() override;

  World& world() const { return *world_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Slash-separated names from the root, for messages: "Level1/Stage0/Bob".
  std::string Path() const;

  // Shown flag of this object alone, and shown in the hierarchy (itself and every ancestor);
  // the latter is kept up to date by SetActive and SetParent, so reading it walks nothing.
  bool activeSelf() const { return active_; }
  bool ActiveInHierarchy() const { return shown_; }
  void SetActive(bool active);
  // When the object was last created or shown by SetActive, as a count that only grows within
  // its World: of two objects, the one shown later has the larger number (the renderer draws
  // the newer of two reactions over one head).
  std::uint64_t shownOrder() const { return shownOrder_; }

  SceneObject* parent() const { return parent_; }
  // Attaches to `parent` (nullptr: becomes a root). With `keepWorld` the world placement
  // stays as it was; otherwise the local placement does.
  void SetParent(SceneObject* parent, bool keepWorld = true);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  SceneObject* Child(int index) const;
  const ObjectList& children() const { return children_; }
  // Descendant by a slash-separated path of child names ("Body/Head"); nullptr when absent.
  SceneObject* Find(std::string_view path) const;

  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& q);
  void SetLocalScale(const Vec3& s);

  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& q);
  Vec3 forward() const { return Rotate(rotation(), kForward); }
  Vec3 right() const { return Rotate(rotation(), kRight); }
  Vec3 up() const { return Rotate(rotation(), kWorldUp); }
  // Turns the object so that its forward axis points along `direction` (world up kept).
  void SetForward(const Vec3& direction);
  // Turns toward a world point (forward at the point, no roll).
  void LookAt(const Vec3& point);
  // World matrix (translation, rotation, scale) for drawing.
  glm::mat4 WorldMatrix() const;

  template <class T, class... Args>
  T& AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  // First component of kind T on this object or its descendants, depth first in child order.
  template <class T>
  T* GetComponentInChildren() const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out) const;
  const ComponentList& components() const { return components_; }

  // Removal at the end of this frame (removal steps, then gone); with a delay, after that many
  // seconds of scaled time.
  void Destroy(float delaySeconds = 0.0f);
  bool PendingDestroy() const { return pendingDestroy_; }
  // Only root objects can be kept across reloads of the main scene.
  void KeepAcrossReloads();
  bool Kept() const { return kept_; }

 private:
  friend class World;
  Component& Attach(std::unique_ptr<Component> component, std::uint8_t steps);
  void MarkTreeRemoved();
  // Recomputes the shown-in-hierarchy flag of this subtree under a parent that is (or is not)
  // shown; stops where nothing changes.
  void RefreshShown(bool parentShown);

  World* world_;
  std::uint64_t serial_ = 0;  // creation order within the world
  std::string name_;
  bool active_ = true;
  bool shown_ = true;  // active_ and every ancestor's
  bool pendingDestroy_ = false;
  bool kept_ = false;
  std::uint64_t shownOrder_ = 0;
  SceneObject* parent_ = nullptr;
  ObjectList children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale_{1.0f};
  ComponentList components_;
};

}  // namespace engine

#include "engine/component.h"

namespace engine {

template <class T, class... Args>
T& SceneObject::AddComponent(Args&&... args) {
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  return static_cast<T&>(Attach(std::move(component), StepsOf<T>()));
}

template <class T>
T* SceneObject::GetComponent() const {
  for (const auto& c : components_) {
    if (auto* typed = dynamic_cast<T*>(c.get()); typed && c->Alive()) return typed;
  }
  return nullptr;
}

template <class T>
T* SceneObject::GetComponentInChildren() const {
  if (T* own = GetComponent<T>()) return own;
  for (SceneObject* child : children_) {
    if (T* found = child->GetComponentInChildren<T>()) return found;
  }
  return nullptr;
}

template <class T>
void SceneObject::GetComponentsInChildren(std::vector<T*>& out) const {
  for (const auto& c : components_) {
    if (auto* typed = dynamic_cast<T*>(c.get()); typed && c->Alive()) out.push_back(typed);
  }
  for (SceneObject* child : children_) child->GetComponentsInChildren(out);
}

}  // namespace engine
