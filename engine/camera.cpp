// The camera lens's authored fields.
#include "engine/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/content.h"  // field codecs
#include "engine/math.h"

namespace engine {

// Scales the tangent of half the authored angle, so 60 degrees at tallness 1.25 becomes about
// 71.6. Tallness below 1 counts as 1, and 179 degrees caps the result.
float Camera::FieldOfViewFor(float tallness) const {
  const float authored = glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f));
  const float widened = 2.0f * std::atan(std::tan(authored * 0.5f) * std::max(tallness, 1.0f));
  return std::min(glm::degrees(widened), 179.0f);
}

void Camera::Describe(Schema<Camera>& schema) {
  schema.Field("fieldOfView", &Camera::fieldOfView).Field("nearClip", &Camera::nearClip).Field("farClip", &Camera::farClip);
}

}  // namespace engine
