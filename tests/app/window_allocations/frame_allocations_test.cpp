// The window's frame allocates nothing once what it shows has been shown once: at moments
// through the first level the game is paused (the world holds still, the pause menu steps and
// everything is drawn and swapped as a player sees it) and a few hundred frames must make no
// heap allocation of the program's own (the GL driver's shader compiler aside). Built with
// bench/alloc_count.cpp, which counts every operator new of this binary only. Skips when no GL
// context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>  // getpid

#include "app/core/session.h"
#include "app/window/window_loop.h"
#include "bench/alloc_count.h"
#include "engine/world.h"

namespace crossroads {
namespace {

namespace fs = std::filesystem;

TEST(WindowFrameAllocations, NoneOncePausedFramesHaveBeenShown) {
  bench::CountLibraryAllocationsApart();
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const fs::path saveDir = fs::temp_directory_path() / ("crossroads-frame-allocations-" + std::to_string(::getpid()));
  fs::remove_all(saveDir);
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = saveDir;
  options.answers = {0, 1, 0};
  options.fixedFrame = true;
  WindowSettings settings;
  settings.fixedFrame = true;
  settings.vsync = false;
  std::string error;
  std::unique_ptr<WindowLoop> loop = WindowLoop::Open(options, settings, error);
  if (!loop) {
    fs::remove_all(saveDir);
    if (error.starts_with("window:")) GTEST_SKIP() << error;
    FAIL() << error;
  }

  // Through the first level: the fade in, an introduction with its caption, the answers
  // growing, a reaction over a head, the next events.
  constexpr int kMoments[] = {30, 400, 900, 1500, 2100, 2700};
  constexpr int kWarm = 10, kCounted = 200;
  int frame = 0;
  for (const int moment : kMoments) {
    SCOPED_TRACE("at frame " + std::to_string(moment));
    for (; frame < moment; ++frame) ASSERT_TRUE(loop->Frame(/*draw=*/frame + 2 >= moment));
    loop->shell().Pause();
    for (int i = 0; i < kWarm; ++i) {
      ASSERT_TRUE(loop->Frame());
      loop->Swap();
    }
    const std::uint64_t before = bench::OwnAllocations();
    for (int i = 0; i < kCounted; ++i) {
      ASSERT_TRUE(loop->Frame());
      loop->Swap();
    }
    EXPECT_EQ(bench::OwnAllocations() - before, 0u) << "heap allocations over " << kCounted << " paused frames";
    loop->shell().Resume();
  }
  loop.reset();
  fs::remove_all(saveDir);
}

}  // namespace
}  // namespace crossroads
