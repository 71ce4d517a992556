// Where the game's data lives, found from where the binary is, so that an installed tree (bin/
// beside share/crossroads/), the same tree moved elsewhere and a build tree each use their own
// copy and no absolute path is built into the program.
#pragma once

#include <filesystem>

namespace crossroads {

// The folder of the running program (/proc/self/exe), or empty where it cannot be read.
std::filesystem::path ProgramDir();
// The first of `programDir`, its parent and its grandparent that holds share/crossroads/
// with `what` in it (share/crossroads/`what`), or empty. The parent is an install prefix (bin/
// beside share/); a build tree links share/crossroads/content to the source's content at
// configure time, found from its top (the game) and from one level below (tests, tools).
std::filesystem::path FindShared(const std::filesystem::path& programDir, const std::filesystem::path& what);
// The fonts: share/crossroads/fonts beside the program where they were installed with it, else
// the system's (Debian's fonts-dejavu-core).
std::filesystem::path DefaultFontDir();

}  // namespace crossroads
