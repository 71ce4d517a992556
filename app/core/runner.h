// The headless runner, `crossroads play --headless`: no window, a fixed frame time, the
// simulated player's taps, deterministic. Prints one line per level ended and stops after
// --levels levels (or when the story is complete).
#pragma once

#include "app/core/options.h"

namespace crossroads {

// Exit status: 0 done, 1 bad content, a logged error or a level that never ended.
int RunHeadless(const Options& options);

// A level that has not ended after this much play (real seconds) counts as stuck.
inline constexpr double kLevelTimeLimit = 600.0;

}  // namespace crossroads
