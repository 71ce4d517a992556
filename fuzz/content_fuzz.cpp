// Fuzz target: the template loader. The input is one template file placed in a copy of the
// shipped content (so that it can place the real characters, controllers and sprites): it is
// loaded and instantiated in a world with every component type of the game, and the world
// steps a few frames. Bad content must be refused with a message, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/session.h"  // RegisterAllComponents
#include "engine/content.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {

namespace fs = std::filesystem;

fs::path& Folder() {
  static fs::path folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetSink([](engine::LogLevel, std::string_view, std::string_view) {});
  crossroads::RegisterAllComponents();
  std::string pattern = (fs::temp_directory_path() / "crossroads-content-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  Folder() = pattern;
  fs::copy(CROSSROADS_CONTENT_DIR, Folder(), fs::copy_options::recursive);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  { std::ofstream(Folder() / "fuzz.json", std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                                     static_cast<std::streamsize>(size)); }
  engine::ContentLoader loader(Folder());
  {
    engine::World world;
    world.SetTemplateSource(&loader);
    world.SetMainScene("fuzz.json");
    if (world.LoadMainScene()) {
      for (int frame = 0; frame < 4; ++frame) world.Step(1.0f / 60.0f);
    }
  }
  return 0;
}
