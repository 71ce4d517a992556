/*
 * Ties the name "Cam" to its component type in the shared registry.
 */
#include "camera/register_camera.h"

#include "camera/cam.h"
#include "engine/schema.h"

namespace crossroads {

void RegisterCameraComponents() { engine::Registry::Instance().Register<Cam>("Cam"); }

}  // namespace crossroads
