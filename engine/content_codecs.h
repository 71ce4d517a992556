// Field codecs: bind one authored JSON value onto a field of a known type. Each failure goes
// through ContentContext::Fail, which names the file, object and field.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/action_list.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/refs.h"
#include "engine/scene_object.h"
#include "engine/schema.h"

namespace engine {

namespace detail {
// Tells at compile time whether T has a static Describe that accepts a Schema<T>&: when the call
// inside decltype doesn't compile, the specialisation below drops out and this false one stands.
// It selects the record codec and the record copy further down. Component types can have a
// Describe too, so those two also exclude anything derived from Component.
template <class T, class = void>
struct HasDescribe : std::false_type {};
template <class T>
struct HasDescribe<T, std::void_t<decltype(T::Describe(std::declval<Schema<T>&>()))>> : std::true_type {};

// The EnumNames call is unqualified and its argument is an E, so an overload declared in the
// enum's own namespace is found. An enum without one gets no codec from the enum specialisation
// below.
template <class E, class = void>
struct HasEnumNames : std::false_type {};
template <class E>
struct HasEnumNames<E, std::void_t<decltype(EnumNames(E{}))>> : std::true_type {};

// A short rendering for messages: the value's JSON text cut to a few dozen characters, never
// written out whole whatever its size or depth.
std::string Describe(const nlohmann::json& value);
Vec4 ParseColour(const nlohmann::json& value, ContentContext& context);
// A JSON number as a float; a value beyond the float range (it would read as infinity) fails.
float ReadFloat(const nlohmann::json& value, ContentContext& context);
}  // namespace detail

template <>
struct FieldCodec<bool> {
  static void Bind(bool& field, const nlohmann::json& v, ContentContext& c) {
    // Fail is [[noreturn]], so the assignment is reached only for a real boolean; 0, 1 and "true"
    // are refused, not converted.
    if (!v.is_boolean()) c.Fail("expected true or false, got " + detail::Describe(v));
    field = v.get<bool>();
  }
};

template <>
struct FieldCodec<std::int32_t> {
  static void Bind(std::int32_t& field, const nlohmann::json& v, ContentContext& c) {
    // JSON writes 3.0 as a floating-point number, so it is refused here even though its value is
    // whole.
    if (!v.is_number_integer()) c.Fail("expected a whole number, got " + detail::Describe(v));
    // Unsigned JSON numbers above the int64 range would wrap when read as int64.
    const bool tooBig = v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int32_t>::max()};
    // The 0 only stands in for a value that must not be read as int64; tooBig still makes the next
    // check fail. 3000000000 is unsigned and above 2147483647, so it fails through tooBig, while
    // -3000000000 is stored signed and fails through the lower bound on n.
    const auto n = tooBig ? std::int64_t{0} : v.get<std::int64_t>();
    if (tooBig || n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
      c.Fail("number out of the 32-bit range: " + detail::Describe(v));
    field = static_cast<std::int32_t>(n);
  }
};

template <>
struct FieldCodec<float> {
  static void Bind(float& field, const nlohmann::json& v, ContentContext& c) {
    // Whole numbers pass as well, so an authored 2 binds as 2.0.
    if (!v.is_number()) c.Fail("expected a number, got " + detail::Describe(v));
    field = detail::ReadFloat(v, c);
  }
};

template <>
struct FieldCodec<std::string> {
  static void Bind(std::string& field, const nlohmann::json& v, ContentContext& c) {
    if (!v.is_string()) c.Fail("expected a text, got " + detail::Describe(v));
    field = v.get<std::string>();
  }
};

template <int N, class V>
struct VecCodec {
  // Components are written as they are read: a fault in the third leaves the first two already
  // changed, and the exception from Fail is what stops the half-written vector from being used as
  // bound.
  static void Bind(V& field, const nlohmann::json& v, ContentContext& c) {
    if (!v.is_array() || v.size() != N) c.Fail("expected " + std::to_string(N) + " numbers, got " + detail::Describe(v));
    for (int i = 0; i < N; ++i) {
      if (!v[i].is_number()) c.Fail("expected " + std::to_string(N) + " numbers, got " + detail::Describe(v));
      field[i] = detail::ReadFloat(v[i], c);
    }
  }
};
template <>
struct FieldCodec<Vec2> : VecCodec<2, Vec2> {};
template <>
struct FieldCodec<Vec3> : VecCodec<3, Vec3> {};
// Colours: [r, g, b], [r, g, b, a] (0..1) or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Vec4> {
  static void Bind(Vec4& field, const nlohmann::json& v, ContentContext& c) { field = detail::ParseColour(v, c); }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E> && detail::HasEnumNames<E>::value>> {
  static void Bind(E& field, const nlohmann::json& v, ContentContext& c) {
    // The position of a name is the enumerator's value, so EnumNames must list the names in value
    // order, starting at 0 with no gaps. A text equal to names[2] is stored as static_cast<E>(2).
    // The comparison is exact, case included.
    const auto names = EnumNames(E{});
    if (v.is_string()) {
      const auto text = v.get<std::string>();
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) {
          field = static_cast<E>(i);
          return;
        }
      }
    }
    // Reached by an unmatched text and by a value that isn't a text at all; both get the full list
    // of accepted names.
    std::string known;
    for (const auto& name : names) known += (known.empty() ? "" : ", ") + std::string(name);
    c.Fail("unknown name " + detail::Describe(v) + " (one of: " + known + ")");
  }
};

template <>
struct FieldCodec<Ref<SceneObject>> {
  static void Bind(Ref<SceneObject>& field, const nlohmann::json& v, ContentContext& c) {
    // Null and the empty text differ: null clears the reference, while "" is a path and names the
    // template's root.
    if (v.is_null()) {
      field = nullptr;
      return;
    }
    if (!v.is_string()) c.Fail("expected an object path, got " + detail::Describe(v));
    SceneObject* target = c.ResolveObject(v.get<std::string>());
    if (!target) c.Fail("no object at " + detail::Describe(v));
    field = target;
  }
};

template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static void Bind(Ref<T>& field, const nlohmann::json& v, ContentContext& c) {
    if (v.is_null()) {
      field = nullptr;
      return;
    }
    if (!v.is_string()) c.Fail("expected an object path, got " + detail::Describe(v));
    SceneObject* target = c.ResolveObject(v.get<std::string>());
    if (!target) c.Fail("no object at " + detail::Describe(v));
    T* component = target->GetComponent<T>();
    if (!component) {
      // Needed only for the message: the registry is searched for the authored name of T. If T
      // isn't registered, the text reads "has no such component".
      const TypeInfo* info = nullptr;
      for (const auto& t : Registry::Instance().types()) {
        if (t->type == std::type_index(typeid(T))) info = t.get();
      }
      c.Fail("the object at " + detail::Describe(v) + " has no " + (info ? info->name : "such") + " component");
    }
    field = component;
  }
};

template <>
struct FieldCodec<TemplateRef> {
  static void Bind(TemplateRef& field, const nlohmann::json& v, ContentContext& c) {
    if (!v.is_string()) c.Fail("expected a template file, got " + detail::Describe(v));
    // The field keeps just the path. Checking it while the field is being bound lets the error
    // name the object and field that hold a misspelt path.
    field.path = v.get<std::string>();
    c.RequireFile(field.path, "template");
  }
};

// Defined beside the controller's compiler (animator.cpp).
template <>
struct FieldCodec<ControllerRef> {
  static void Bind(ControllerRef& field, const nlohmann::json& v, ContentContext& c);
};

template <>
struct FieldCodec<SpriteRef> {
  static void Bind(SpriteRef& field, const nlohmann::json& v, ContentContext& c) {
    if (!v.is_string()) c.Fail("expected an image file, got " + detail::Describe(v));
    field.path = v.get<std::string>();
    c.RequireSprite(field.path);
  }
};

// [{"target": "HUD/Answer1", "component": "UIController", "op": "Choose_BtnClick", "arg": 0}, ...]
template <>
struct FieldCodec<ActionList> {
  static void Bind(ActionList& field, const nlohmann::json& v, ContentContext& c);
};

template <class X>
struct FieldCodec<std::vector<X>> {
  static void Bind(std::vector<X>& field, const nlohmann::json& v, ContentContext& c) {
    if (!v.is_array()) c.Fail("expected a list, got " + detail::Describe(v));
    // An authored list replaces what the field held instead of adding to it. Clearing before the
    // resize makes every element freshly constructed, so a record element that omits a key gets
    // that member's default, not a leftover.
    field.clear();
    field.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Pushes the index for messages and pops it when the scope ends, also when Fail throws, so
      // the path stays balanced.
      FieldScope scope(c, "[" + std::to_string(i) + "]");
      FieldCodec<X>::Bind(field[i], v[i], c);
    }
  }
};

// Records (plain structs with their own Describe): a JSON object of their fields.
template <class R>
struct FieldCodec<R, std::enable_if_t<detail::HasDescribe<R>::value && !std::is_base_of_v<Component, R>>> {
  // Built on first use, once per record type, then shared by Bind and by the relinking in
  // FieldCopy.
  static const Schema<R>& RecordSchema() {
    static const Schema<R> schema = [] {
      Schema<R> s;
      R::Describe(s);
      return s;
    }();
    return schema;
  }
  // Walks the authored keys, not the schema, so an omitted key leaves its member as it was and an
  // unknown key is an error.
  static void Bind(R& field, const nlohmann::json& v, ContentContext& c) {
    if (!v.is_object()) c.Fail("expected an object of fields, got " + detail::Describe(v));
    const Schema<R>& schema = RecordSchema();
    for (auto it = v.begin(); it != v.end(); ++it) {
      const FieldInfo* info = nullptr;
      for (const auto& f : schema.fields) {
        if (f.name == it.key()) info = &f;
      }
      // Entered before the unknown-field check so that the message includes the offending key.
      FieldScope scope(c, "." + it.key());
      if (!info) c.Fail("unknown field");
      info->bind(&field, it.value(), c);
    }
  }
};

// --- copying a bound value into another instantiation ---

// Plain values: the copy is the value.
template <class F, class Enable>
struct FieldCopy {
  // Right only for values that hold no reference to an object or component; a type that does needs
  // its own specialisation, or its copy would still point into the instantiation it came from.
  static void Copy(F& to, const F& from, const Relinker&) { to = from; }
  static void Relink(F&, const Relinker&) {}
};

template <>
struct FieldCopy<Ref<SceneObject>> {
  static void Copy(Ref<SceneObject>& to, const Ref<SceneObject>& from, const Relinker& r) {
    to = from.WasSet() ? r.Object(from.AsSet()) : nullptr;
  }
  // The value is both source and destination, so Copy reads from a temporary duplicate while it
  // writes the original.
  static void Relink(Ref<SceneObject>& value, const Relinker& r) { Copy(value, Ref<SceneObject>(value), r); }
};

template <class T>
struct FieldCopy<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static void Copy(Ref<T>& to, const Ref<T>& from, const Relinker& r) {
    // The cast is unchecked: it relies on the relinker returning a component of the same type as
    // the one it was given.
    to = from.WasSet() ? static_cast<T*>(r.ComponentOf(from.AsSet())) : nullptr;
  }
  static void Relink(Ref<T>& value, const Relinker& r) { Copy(value, Ref<T>(value), r); }
};

template <>
struct FieldCopy<ActionList> {
  static void Copy(ActionList& to, const ActionList& from, const Relinker& r) {
    // After this assignment the targets still refer to the source's objects; Relink then redirects
    // each one and leaves the rest of the action as copied.
    to = from;
    Relink(to, r);
  }
  static void Relink(ActionList& value, const Relinker& r) {
    for (Action& action : value.actions) FieldCopy<Ref<SceneObject>>::Relink(action.target, r);
  }
};

template <class X>
struct FieldCopy<std::vector<X>> {
  static void Copy(std::vector<X>& to, const std::vector<X>& from, const Relinker& r) {
    // No clear is needed here, unlike in Bind, because Copy overwrites every element.
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) FieldCopy<X>::Copy(to[i], from[i], r);
  }
  static void Relink(std::vector<X>& value, const Relinker& r) {
    for (X& x : value) FieldCopy<X>::Relink(x, r);
  }
};

// Records: copied whole, then each field relinked.
template <class R>
struct FieldCopy<R, std::enable_if_t<detail::HasDescribe<R>::value && !std::is_base_of_v<Component, R>>> {
  static void Copy(R& to, const R& from, const Relinker& r) {
    to = from;
    Relink(to, r);
  }
  // Relinking a plain field does nothing, so only references change, including those inside nested
  // lists and records. It visits just the fields named in Describe: a reference member left out
  // there would keep pointing at the source's objects.
  static void Relink(R& value, const Relinker& r) {
    for (const FieldInfo& field : FieldCodec<R>::RecordSchema().fields) field.relink(&value, r);
  }
};

}  // namespace engine
