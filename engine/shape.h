// A visual shape on a scene object: what the renderer draws (the headless runner ignores
// it). Size is in the object's local axes before its scale; the colour is linear RGBA.
#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

template <class T>
class Schema;

enum class ShapeKind { box, sphere, capsule, cylinder, plane };

class Shape : public Component {
 public:
  ShapeKind kind = ShapeKind::box;
  Vec3 size{1.0f, 1.0f, 1.0f};
  Vec3 offset{0.0f, 0.0f, 0.0f};
  Vec4 color{0.8f, 0.8f, 0.8f, 1.0f};
  bool castShadow = true;

  static void Describe(Schema<Shape>& schema);
};

}  // namespace engine
