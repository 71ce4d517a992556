// The visual shape's authored fields; kinds are authored by name ("box", "sphere", ...).
#include "engine/shape.h"

#include <array>
#include <span>
#include <string_view>

#include "engine/content.h"  // field codecs

namespace engine {

// In the order of ShapeKind.
std::span<const std::string_view> EnumNames(ShapeKind) {
  static constexpr std::array<std::string_view, 5> kNames{"box", "sphere", "capsule", "cylinder", "plane"};
  return kNames;
}

void Shape::Describe(Schema<Shape>& schema) {
  schema.Field("kind", &Shape::kind)
      .Field("size", &Shape::size)
      .Field("offset", &Shape::offset)
      .Field("color", &Shape::color)
      .Field("castShadow", &Shape::castShadow);
}

}  // namespace engine
