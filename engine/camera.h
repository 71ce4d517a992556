// The camera lens on a scene object: field of view and clipping. The first shown one is the
// scene's main camera; the renderer draws through it, and billboards face it. The authored
// field of view is the one of the reference canvas (9:16).
#pragma once

#include "engine/component.h"

namespace engine {

template <class T>
class Schema;

class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.1f;
  float farClip = 1000.0f;

  // The vertical field of view, degrees, on a canvas `tallness` times its reference height
  // (a tall phone): widened so the picture keeps the width it has at the reference, and the
  // extra height shows more above and below what the shot frames.
  float FieldOfViewFor(float tallness) const;

  static void Describe(Schema<Camera>& schema);
};

}  // namespace engine
