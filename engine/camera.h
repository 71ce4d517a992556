// The camera lens on a scene object: field of view and clipping. The first shown one is the
// scene's main camera; the renderer draws through it, and billboards face it.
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

  static void Describe(Schema<Camera>& schema);
};

}  // namespace engine
