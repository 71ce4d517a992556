// The headless runner, `crossroads play --headless`: no window, a fixed frame time, the
// simulated player's taps, deterministic. Prints one line per level ended and stops after
// --levels levels (or when the story is complete).
#pragma once

#include "app/core/options.h"

namespace crossroads {

// Exit status: 0 done, 1 bad content, a logged error or a level that never ended. With
// `allPaths`, runs RunAllPaths instead.
int RunHeadless(const Options& options);

// `--all-paths`: every level template of Game's list through each of its eight answer paths
// (000 to 111), each from a fresh save (a temporary folder holding only the level number that
// selects the template) to the level's upgrade reveal or gallery and the reload, checked frame
// by frame (StoryCheck, the log, the time limit). One line per path, then "N passed, M failed".
// Exit status: 0 when every path passed, 1 otherwise (or for bad content).
int RunAllPaths(const Options& options);

// A level that has not ended after this much play (real seconds) counts as stuck.
inline constexpr double kLevelTimeLimit = 600.0;

}  // namespace crossroads
