// The windowed frame: events, step, draw.
#include "app/window/window_loop.h"

#include <malloc.h>  // mallopt: keep llvmpipe's per-draw buffers from trimming and regrowing the heap

#include <algorithm>
#include <cstdio>

#include <SDL.h>  // events and the performance counter
#include <nlohmann/json.hpp>

#include "app/core/session.h"
#include "app/shell/shell.h"
#include "audio/game_sounds.h"
#include "audio/openal_output.h"
#include "audio/sound_bank.h"
#include "engine/log.h"
#include "engine/widget.h"
#include "engine/world.h"

namespace crossroads {

namespace {

constexpr std::size_t kRecentFrames = 120;

double Milliseconds(std::uint64_t from, std::uint64_t to) {
  return static_cast<double>(to - from) * 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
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
  if (!loop->window_.Open("Crossroads", settings.width, settings.height, true, settings.vsync,
                          settings.visible, settings.fitToDisplay, &error)) {
    return nullptr;
  }
  const std::filesystem::path contentDir = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
  if (settings.sound) {
    loop->bank_ = audio::SoundBank::Load(contentDir, error);
    if (!loop->bank_) return nullptr;
    std::string why;
    loop->openAl_ = audio::OpenAlOutput::Open(*loop->bank_, why);
    if (loop->openAl_) {
      engine::Log::Info("sound", "playing on " + loop->openAl_->deviceName());
      loop->sounds_ = std::make_unique<audio::GameSounds>(*loop->bank_, *loop->openAl_);
    } else {
      engine::Log::Warning("sound", why);
      loop->silent_ = std::make_unique<audio::SilentOutput>();
      loop->sounds_ = std::make_unique<audio::GameSounds>(*loop->bank_, *loop->silent_);
    }
  }
  audio::GameSounds* sounds = loop->sounds_.get();
  Shell::Hooks hooks;
  if (sounds) {
    hooks.sessionOpened = [sounds](Session& session) { sounds->Attach(session.world()); };
    hooks.settingsChanged = [sounds](const Settings& s) {
      sounds->SetSettings({s.effects, s.effectsVolume, s.music, s.musicVolume});
    };
    hooks.screenChanged = [sounds](const Shell& shell) {
      sounds->SetPaused(shell.gamePaused());
      sounds->SetInPlay(!shell.onTitle());
    };
  }
  loop->shell_ = Shell::Open(options, settings.title, hooks, error);
  if (!loop->shell_) return nullptr;
  // Taps on the shell's buttons sound too.
  if (sounds) sounds->Attach(loop->shell_->menus());
  engine::Log::Info("window", loop->window_.description());
  {
    const DriverAllocations driver;  // shaders compile here
    if (!loop->renderer_.Init(loop->window_.dialect(), contentDir, &error)) return nullptr;
  }

  loop->window_.DrawableSize(&loop->width_, &loop->height_);
  loop->recentFrames_.assign(kRecentFrames, 0.0);
  loop->lastCounter_ = SDL_GetPerformanceCounter();
  return loop;
}

WindowLoop::~WindowLoop() = default;

Session& WindowLoop::session() { return shell_->session(); }

void WindowLoop::TapAt(float windowX, float windowY) {
  int windowWidth = 1, windowHeight = 1;
  window_.WindowSize(&windowWidth, &windowHeight);
  // Mouse and touch report window units; the canvas lies in drawable pixels.
  const float px = windowX * static_cast<float>(width_) / static_cast<float>(std::max(windowWidth, 1));
  const float py = windowY * static_cast<float>(height_) / static_cast<float>(std::max(windowHeight, 1));
  shell_->Tap(viewport().CanvasPoint(px, py));
}

engine::Vec2 WindowLoop::WindowPointOf(engine::Vec2 canvasPoint) const {
  int windowWidth = 1, windowHeight = 1;
  window_.WindowSize(&windowWidth, &windowHeight);
  const engine::Vec2 pixel = viewport().WindowPoint(canvasPoint);
  return {pixel.x * static_cast<float>(windowWidth) / static_cast<float>(std::max(width_, 1)),
          pixel.y * static_cast<float>(windowHeight) / static_cast<float>(std::max(height_, 1))};
}

void WindowLoop::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_ESCAPE && !event.key.repeat) shell_->Back();
      if (event.key.keysym.sym == SDLK_AC_BACK && !event.key.repeat) shell_->Back();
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

std::vector<std::string> WindowLoop::OverlayLines() const {
  std::vector<double> sorted;
  for (double ms : recentFrames_) {
    if (ms > 0.0) sorted.push_back(ms);
  }
  std::sort(sorted.begin(), sorted.end());
  char line[160];
  std::vector<std::string> lines;
  if (!sorted.empty()) {
    std::snprintf(line, sizeof line, "frame %.1f ms median, %.1f ms worst (last %zu)",
                  sorted[sorted.size() / 2], sorted.back(), sorted.size());
    lines.emplace_back(line);
  }
  std::snprintf(line, sizeof line, "step %.2f ms, draw %.2f ms", stepMs_, drawMs_);
  lines.emplace_back(line);
  const render::SceneStats& scene = renderer_.sceneStats();
  std::snprintf(line, sizeof line, "%d shapes, %d characters, %d + %d draw calls", scene.instances,
                scene.characters, scene.drawCalls, renderer_.uiStats().drawCalls);
  lines.emplace_back(line);
  lines.push_back(window_.description());
  return lines;
}

bool WindowLoop::Frame(bool draw) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (shell_->quitRequested()) quit_ = true;
  if (quit_) return false;

  const std::uint64_t now = SDL_GetPerformanceCounter();
  const double measured = Milliseconds(lastCounter_, now);
  lastCounter_ = now;
  recentFrames_[recentNext_] = measured;
  recentNext_ = (recentNext_ + 1) % recentFrames_.size();
  const float fixed = 1.0f / static_cast<float>(std::max(options_.fps, 1));
  const float frameTime = settings_.fixedFrame ? fixed : static_cast<float>(measured / 1000.0);

  const std::uint64_t stepStart = SDL_GetPerformanceCounter();
  shell_->Frame(frameTime);
  if (sounds_) sounds_->Update(shell_->onTitle() ? nullptr : &shell_->session().world(), frameTime);
  const std::uint64_t drawStart = SDL_GetPerformanceCounter();
  stepMs_ = Milliseconds(stepStart, drawStart);

  window_.DrawableSize(&width_, &height_);
  if (!draw) return true;
  {
    // The software rasteriser builds its shader code at the first draw.
    std::optional<DriverAllocations> driver;
    if (!drawnOnce_) driver.emplace();
    engine::World& scene = shell_->sceneWorld();
    renderer_.Draw(scene, width_, height_);
    if (&scene != &shell_->menus()) renderer_.DrawInterface(shell_->menus(), width_, height_);
    drawnOnce_ = true;
  }
  if (overlay_) renderer_.DrawOverlay(OverlayLines(), width_, height_);
  drawMs_ = Milliseconds(drawStart, SDL_GetPerformanceCounter());
  return true;
}

bool WindowLoop::WriteScreenshot(const std::filesystem::path& file, std::string& error) const {
  return render::Renderer::WriteScreenshot(file, width_, height_, &error);
}

}  // namespace crossroads
