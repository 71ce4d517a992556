// The window frontend: `crossroads` with a display, or `crossroads play --window`.
#pragma once

#include "app/core/options.h"

namespace crossroads {

// Plays in an SDL2 window until Escape or closing it (or --frames N); exit status as main's.
int RunWindow(const Options& options);

}  // namespace crossroads
