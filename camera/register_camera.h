// Registers the camera rig (Cam) with the content loader. Registering twice is harmless.
#pragma once

namespace crossroads {

void RegisterCameraComponents();

}  // namespace crossroads
