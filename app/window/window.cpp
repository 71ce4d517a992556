// The window frontend's run: frames until quit or --frames, the screenshot, a frame cap where
// the driver gives no vsync.
#include "app/window/window.h"

#include <cstdio>

#include <SDL.h>  // SDL_Delay, the performance counter

#include "app/core/save_lock.h"
#include "app/core/session.h"
#include "app/shell/shell.h"
#include "app/window/window_loop.h"
#include "audio/openal_output.h"
#include "engine/world.h"

namespace crossroads {

int RunWindow(const Options& options) {
  // Before the window opens: a second game on the folder gets its line and no window.
  const std::optional<SaveFolderLock> lock = LockSaveFolder(SaveDirOf(options));
  if (!lock) return kUsageErrorStatus;
  WindowSettings settings;
  settings.fixedFrame = options.fixedFrame;
  if (options.windowWidth > 0) {
    settings.width = options.windowWidth;
    settings.height = options.windowHeight;
  }
  settings.fitToDisplay = options.frames == 0 && options.screenshot.empty() && !options.fixedFrame;
  // A person playing gets the title and a pause when the window loses focus; a scripted run
  // (a simulated player, or a fixed number of frames) plays at once.
  const bool scripted = !options.answers.empty() || options.seed || options.frames > 0;
  settings.title = options.title || !scripted;
  settings.pauseOnFocusLoss = !scripted;
  settings.sound = true;
  // Without a sound device the game's own warning is the one line about it.
  if (!options.verbose) audio::QuietAudioLibraries();
  std::string error;
  std::unique_ptr<WindowLoop> loop = WindowLoop::Open(options, settings, error);
  if (!loop) {
    std::fprintf(stderr, "crossroads: %s\n", error.c_str());
    return 1;
  }
  // Without vsync a software driver would spin; cap the rate at the display's usual 60 Hz.
  const bool capRate = !loop->window().vsyncActive() && !options.fixedFrame;
  const double frameBudget = 1.0 / 60.0;
  int frames = 0;
  bool drawn = false;
  for (;;) {
    const std::uint64_t start = SDL_GetPerformanceCounter();
    if (options.pauseAt > 0 && loop->session().world().clock().frame() == static_cast<std::uint64_t>(options.pauseAt))
      loop->shell().Pause();
    if (!loop->Frame()) break;
    drawn = true;
    ++frames;
    const bool last = options.frames > 0 && frames >= options.frames;
    if (last && !options.screenshot.empty() && !loop->WriteScreenshot(options.screenshot, error)) {
      std::fprintf(stderr, "crossroads: %s\n", error.c_str());
      return 1;
    }
    loop->Swap();
    if (last) return loop->session().Finish(0);
    if (capRate) {
      const double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
      if (spent < frameBudget) SDL_Delay(static_cast<Uint32>((frameBudget - spent) * 1000.0));
    }
  }
  // Quit before --frames ran out: the screenshot shows the world as it was left.
  if (!options.screenshot.empty() && drawn) {
    loop->shell().Draw();
    if (!loop->WriteScreenshot(options.screenshot, error)) {
      std::fprintf(stderr, "crossroads: %s\n", error.c_str());
      return 1;
    }
  }
  return loop->session().Finish(0);
}

}  // namespace crossroads
