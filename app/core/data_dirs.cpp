#include "app/core/data_dirs.h"

#include <system_error>

#include "app/core/options.h"

namespace crossroads {

namespace fs = std::filesystem;

namespace {

// Debian's fonts-dejavu-core, the font's home on the system.
constexpr const char* kSystemFontDir = "/usr/share/fonts/truetype/dejavu";

}  // namespace

fs::path ProgramDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

fs::path FindShared(const fs::path& programDir, const fs::path& what) {
  if (programDir.empty()) return {};
  fs::path dir = programDir;
  for (int up = 0; up < 3; ++up, dir = dir.parent_path()) {
    const fs::path candidate = dir / "share" / "crossroads" / what;
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return candidate;
    if (dir == dir.root_path() || dir.empty()) break;
  }
  return {};
}

fs::path DefaultContentDir() {
#ifdef __EMSCRIPTEN__
  // The headless command for node and the WebAssembly benchmark run only from the build tree,
  // where node is the program; the page passes its packed /content itself.
  return CROSSROADS_CONTENT_DIR;
#else
  fs::path found = FindShared(ProgramDir(), "content");
  // Nothing beside the program (it was copied out of its tree): the working folder's content/,
  // as a run from a checkout has it, so that the error names a place to look.
  return found.empty() ? fs::path("content") : found;
#endif
}

fs::path DefaultFontDir() {
  fs::path found = FindShared(ProgramDir(), "fonts");
  return found.empty() ? fs::path(kSystemFontDir) : found;
}

}  // namespace crossroads
