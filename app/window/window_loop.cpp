// The windowed frame: SDL's events, then the game view's step and draw.
#include "app/window/window_loop.h"

#include <malloc.h>  // mallopt: keep llvmpipe's per-draw buffers from trimming and regrowing the heap

#include <algorithm>
#include <future>

#include <SDL.h>  // events and the performance counter

#include "app/core/data_dirs.h"
#include "app/core/session.h"
#include "engine/log.h"
#include "engine/world.h"

namespace crossroads {

namespace {

double NowSeconds() {
  return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace

std::unique_ptr<WindowLoop> WindowLoop::Open(const Options& options, const WindowSettings& settings,
                                             std::string& error) {
  // glibc would hand the heap back after every frame's large temporary buffers of the software
  // rasteriser and take it again the next frame; this halves the frame time there.
  static const bool heapTuned = [] {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    return true;
  }();
  (void)heapTuned;

  std::unique_ptr<WindowLoop> loop(new WindowLoop());
  loop->options_ = options;
  loop->settings_ = settings;
  // What needs no GL is read on a thread while the window and its context are made (about
  // two thirds of the time to the first frame otherwise): the sound's recipes, its worker
  // started (about a third of a second of synthesis follows, behind the title), the shell's
  // screens and the session.
  struct Loaded {
    std::unique_ptr<ShellSound> sound;
    std::unique_ptr<Shell> shell;  // gone before the sound its hooks call
    std::string error;
  };
  std::future<Loaded> loading = std::async(std::launch::async, [&options, &settings] {
    Loaded loaded;
    Shell::Hooks hooks;
    if (settings.sound) {
      const std::filesystem::path contentDir = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
      loaded.sound = ShellSound::Open(contentDir, loaded.error);
      if (!loaded.sound) return loaded;
      loaded.sound->RenderInBackground(settings.holdSoundBank);
      loaded.sound->Hook(hooks);
    }
    loaded.shell = Shell::Load(options, DefaultFontDir(), settings.title, std::move(hooks), loaded.error);
    return loaded;
  });
  const bool windowOpen = loop->window_.Open("Crossroads", settings.width, settings.height, true, settings.vsync,
                                             settings.visible, settings.fitToDisplay, &error);
  Loaded loaded = loading.get();
  if (!windowOpen) return nullptr;
  if (!loaded.shell) {
    error = loaded.error;
    return nullptr;
  }
  loop->sound_ = std::move(loaded.sound);
  loop->shell_ = std::move(loaded.shell);
  if (!loop->shell_->OpenRenderer(loop->window_.dialect(), error)) return nullptr;
  if (loop->sound_) loop->sound_->Attach(*loop->shell_);
  engine::Log::Info("window", loop->window_.description());
  int width = 1, height = 1;
  loop->window_.DrawableSize(&width, &height);
  loop->shell_->view().SetDrawableSize(width, height);
  loop->clock_ = FrameClock(settings.fixedFrame ? 1.0f / static_cast<float>(std::max(options.fps, 1)) : 0.0f);
  loop->clock_.Restart(NowSeconds());
  return loop;
}

WindowLoop::~WindowLoop() = default;

void WindowLoop::TapAt(float windowX, float windowY) {
  int windowWidth = 1, windowHeight = 1;
  window_.WindowSize(&windowWidth, &windowHeight);
  // Mouse and touch report window units; the canvas lies in drawable pixels.
  shell_->TapAtPixel(windowX * static_cast<float>(width()) / static_cast<float>(std::max(windowWidth, 1)),
                    windowY * static_cast<float>(height()) / static_cast<float>(std::max(windowHeight, 1)));
}

engine::Vec2 WindowLoop::WindowPointOf(engine::Vec2 canvasPoint) const {
  int windowWidth = 1, windowHeight = 1;
  window_.WindowSize(&windowWidth, &windowHeight);
  const engine::Vec2 pixel = shell_->view().PixelOf(canvasPoint);
  return {pixel.x * static_cast<float>(windowWidth) / static_cast<float>(width()),
          pixel.y * static_cast<float>(windowHeight) / static_cast<float>(height())};
}

void WindowLoop::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_KEYDOWN:
      if ((event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK) && !event.key.repeat)
        shell_->Back();
      if (event.key.keysym.sym == SDLK_F1 && !event.key.repeat) overlay_ = !overlay_;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && settings_.pauseOnFocusLoss) shell_->FocusLost();
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      shell_->FocusLost();
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Touches arrive as finger events too; their mouse echo would tap twice.
      if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT) {
        TapAt(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
      }
      break;
    case SDL_FINGERDOWN: {
      int windowWidth = 1, windowHeight = 1;
      window_.WindowSize(&windowWidth, &windowHeight);
      TapAt(event.tfinger.x * static_cast<float>(windowWidth),
            event.tfinger.y * static_cast<float>(windowHeight));
      break;
    }
    default:
      break;
  }
}

bool WindowLoop::Frame(bool draw) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (shell_->quitRequested()) quit_ = true;
  if (quit_) return false;

  const float frameTime = clock_.Tick(NowSeconds());
  shell_->view().RecordFrame(clock_.measured() * 1000.0);
  shell_->Frame(frameTime);
  if (sound_) {
    // The title's music starts once the worker is done.
    if (!sound_->ready()) sound_->Load(0.0);
    sound_->Update(*shell_, frameTime);
  }

  int width = 1, height = 1;
  window_.DrawableSize(&width, &height);
  shell_->view().SetDrawableSize(width, height);
  // The driver's line only with the frame-time overlay (F1), which builds its text each frame.
  if (draw) {
    if (overlay_) {
      shell_->Draw(true, {window_.description()});
    } else {
      shell_->Draw(false, {});
    }
  }
  return true;
}

bool WindowLoop::WriteScreenshot(const std::filesystem::path& file, std::string& error) const {
  return render::Renderer::WriteScreenshot(file, width(), height(), &error);
}

}  // namespace crossroads
