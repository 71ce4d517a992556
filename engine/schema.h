// What a component type (or an authored record type) tells the content loader: its authored
// fields with their types (defaults are the values a new instance holds) and the operations
// that content may bind to by name. Every type has
//   static void Describe(engine::Schema<T>& s) {
//     s.Field("moveSpeed", &T::moveSpeed).Field("pathWays", &T::pathWays)
//      .Op("StopMoveOrRun", &T::StopMoveOrRun).Op("ShowEmoji", &T::ShowEmoji);
//   }
// defined in a .cpp that includes engine/content.h (where the field codecs live), and is
// registered once with Registry::Instance().Register<T>("Character").
//
// Field types: bool, int32, float, std::string, Vec2, Vec3, Vec4 (colour), enums (names from
// an ADL-found `EnumNames(E)` returning std::span<const std::string_view>), Ref<SceneObject>,
// Ref<C> for a component C (an object path; the component is found on that object),
// TemplateRef, ControllerRef, SpriteRef, ActionList, std::vector of any of these, and records
// (structs with their own static Describe).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // authored values are JSON

namespace engine {

class Component;
class ContentContext;
class SceneObject;

// Binds one authored JSON value onto a field; specialised in content_codecs.h.
template <class F, class Enable = void>
struct FieldCodec;
// Copies a field's value into another instance, pointing its references at the matching
// objects there; defined in content_codecs.h.
template <class F, class Enable = void>
struct FieldCopy;

// Where copied references go: the objects and components of the instantiation a value was
// taken from, mapped to the same ones of the instantiation being made (nullptr for none).
class Relinker {
 public:
  virtual SceneObject* Object(const SceneObject* from) const = 0;
  virtual Component* ComponentOf(const Component* from) const = 0;

 protected:
  ~Relinker() = default;
};

// One authored field's value as a template's first instantiation bound it, given to every
// later instantiation without reading the JSON again.
class FieldValue {
 public:
  virtual ~FieldValue() = default;
  virtual void Apply(void* instance, const Relinker& relinker) const = 0;
};

struct FieldInfo {
  std::string name;
  // Binds `value` onto the field of `instance` (a T*), reporting problems through `context`.
  std::function<void(void* instance, const nlohmann::json& value, ContentContext& context)> bind;
  // The field's value in `instance` (a T*), to apply to other instances.
  std::function<std::unique_ptr<FieldValue>(const void* instance)> capture;
  // Points the references that the field of `instance` holds at the relinker's objects.
  std::function<void(void* instance, const Relinker& relinker)> relink;
};

template <class T, class F>
class CapturedField final : public FieldValue {
 public:
  CapturedField(F T::*member, const F& value) : member_(member), value_(value) {}
  void Apply(void* instance, const Relinker& relinker) const override {
    FieldCopy<F>::Copy(static_cast<T*>(instance)->*member_, value_, relinker);
  }

 private:
  F T::*member_;
  F value_;
};

struct OpInfo {
  std::string name;
  bool takesInt = false;
  std::function<void(Component& component, int arg)> invoke;
};

template <class T>
class Schema {
 public:
  template <class F>
  Schema& Field(std::string name, F T::*member) {
    fields.push_back({std::move(name),
                      [member](void* instance, const nlohmann::json& value, ContentContext& context) {
                        FieldCodec<F>::Bind(static_cast<T*>(instance)->*member, value, context);
                      },
                      [member](const void* instance) -> std::unique_ptr<FieldValue> {
                        return std::make_unique<CapturedField<T, F>>(member, static_cast<const T*>(instance)->*member);
                      },
                      [member](void* instance, const Relinker& relinker) {
                        FieldCopy<F>::Relink(static_cast<T*>(instance)->*member, relinker);
                      }});
    return *this;
  }
  Schema& Op(std::string name, void (T::*fn)()) {
    ops.push_back({std::move(name), false,
                   [fn](Component& c, int) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  Schema& Op(std::string name, void (T::*fn)(int)) {
    ops.push_back({std::move(name), true,
                   [fn](Component& c, int arg) { (static_cast<T&>(c).*fn)(arg); }});
    return *this;
  }

  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
};

struct TypeInfo {
  std::string name;
  std::type_index type{typeid(void)};
  std::function<Component&(SceneObject&)> add;
  std::function<bool(const Component&)> matches;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;

  const FieldInfo* FindField(std::string_view field) const;
  const OpInfo* FindOp(std::string_view op) const;
};

class Registry {
 public:
  static Registry& Instance();

  template <class T>
  void Register(std::string name) {
    if (Find(name)) return;  // registering twice is harmless (tests register per suite)
    Schema<T> schema;
    T::Describe(schema);
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    info->type = std::type_index(typeid(T));
    info->add = [](SceneObject& object) -> Component& { return AddTo<T>(object); };
    info->matches = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    info->fields = std::move(schema.fields);
    info->ops = std::move(schema.ops);
    types_.push_back(std::move(info));
  }

  const TypeInfo* Find(std::string_view name) const;
  // The registered type of a live component (its exact type), or nullptr.
  const TypeInfo* Of(const Component& component) const;
  const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }

 private:
  template <class T>
  static Component& AddTo(SceneObject& object);
  std::vector<std::unique_ptr<TypeInfo>> types_;
};

}  // namespace engine

#include "engine/scene_object.h"

namespace engine {
template <class T>
Component& Registry::AddTo(SceneObject& object) {
  return object.AddComponent<T>();
}
}  // namespace engine
