// Opening the game in a window for a window test: SDL's offscreen driver where no X server is
// there, and a test that skips, not fails, on a machine where no window can be opened at all.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/options.h"
#include "app/window/window_loop.h"

namespace crossroads::window_test {

inline std::unique_ptr<WindowLoop> OpenWindow(const std::filesystem::path& saveDir, WindowSettings settings,
                                              std::vector<int> answers, std::string& error) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = saveDir;
  options.contentDir = CROSSROADS_CONTENT_DIR;
  options.answers = std::move(answers);
  settings.vsync = false;
  return WindowLoop::Open(options, settings, error);
}

inline std::unique_ptr<WindowLoop> OpenWindow(const std::filesystem::path& saveDir, WindowSettings settings,
                                              std::string& error) {
  return OpenWindow(saveDir, settings, {}, error);
}

}  // namespace crossroads::window_test

// Opens `loop` with OpenWindow's arguments but the last (the error); skips the test when the machine has
// no window to give ("window: ..."), fails it on any other error.
#define OPEN_OR_SKIP(loop, ...)                                                              \
  std::string error;                                                                         \
  auto loop = ::crossroads::window_test::OpenWindow(__VA_ARGS__, error);                     \
  if (!loop) {                                                                               \
    if (error.starts_with("window:")) GTEST_SKIP() << error;                                 \
    FAIL() << error;                                                                         \
  }
