// The program's version: the project's version from CMake and, when built from a git checkout,
// the commit (configure time; a build without git has the version alone).
#pragma once

#include <string>

namespace crossroads {

// "crossroads 0.1.0 (commit abc1234)", or "crossroads 0.1.0" without a commit.
std::string VersionLine();

}  // namespace crossroads
