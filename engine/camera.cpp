// The camera lens's authored fields.
#include "engine/camera.h"

#include "engine/content.h"  // field codecs

namespace engine {

void Camera::Describe(Schema<Camera>& schema) {
  schema.Field("fieldOfView", &Camera::fieldOfView).Field("nearClip", &Camera::nearClip).Field("farClip", &Camera::farClip);
}

}  // namespace engine
