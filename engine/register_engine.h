// Registers the engine's own component types with the content loader's Registry, under the
// names content uses ("Camera", "Shape", "Animator", ...). Registering twice is harmless.
#pragma once

namespace engine {

void RegisterEngineComponents();

}  // namespace engine
