// Fuzz target: the preferences store's text. Open a store on it, write, reopen, compare: the
// text either is one JSON object, whose integers and kept members (their keys as they were
// spelled) come back unchanged after a write, or it is moved aside whole and the store starts
// empty; the text's format reads back to the same contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/prefs.h"

namespace {

namespace fs = std::filesystem;

fs::path& Folder() {
  static fs::path folder;
  return folder;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetSink([](engine::LogLevel, std::string_view, std::string_view) {});
  std::string pattern = (fs::temp_directory_path() / "crossroads-prefs-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  Folder() = pattern;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto parsed = engine::ParsePrefsText(text, error);
  if (parsed) {
    std::string again;
    const auto back = engine::ParsePrefsText(engine::FormatPrefsText(*parsed), again);
    Check(back && *back == *parsed);
  }

  const fs::path file = Folder() / "prefs.json";
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }
  engine::PrefsContents written;
  {
    engine::FilePrefs prefs(file);
    Check(parsed ? prefs.contents() == *parsed : prefs.contents() == engine::PrefsContents{});
    Check(parsed.has_value() == prefs.movedAside().empty());
    if (!parsed) {
      std::ifstream aside(prefs.movedAside(), std::ios::binary);
      Check(std::string(std::istreambuf_iterator<char>(aside), {}) == text);
    }
    prefs.SetInts({{"level", 7}, {"chGood0", -1}});
    Check(prefs.saved());
    written = prefs.contents();
  }
  const engine::FilePrefs reopened(file);
  Check(reopened.contents() == written);
  Check(reopened.movedAside().empty());
  for (const auto& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
  return 0;
}
