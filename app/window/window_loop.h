// One windowed game: the SDL window and its GL context around the shared shell (the title,
// pause and settings around the game view), the sound, and the frame that ties them: SDL's
// events (clicks and touches become taps; Escape goes back: it pauses play and quits from the
// title; losing focus pauses; closing quits; F1 toggles the frame-time overlay), one frame
// with the real frame time (or the runner's fixed one), the sound, drawing, and the swap. The
// window frontend runs it until it quits; the screenshot tests and the render benchmark drive
// it frame by frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/options.h"
#include "app/shell/shell.h"
#include "app/shell/shell_sound.h"
#include "app/view/game_view.h"
#include "app/window/gl_window.h"
#include "engine/math.h"
#include "render/renderer.h"

union SDL_Event;

namespace audio {
class GameSounds;
class OpenAlOutput;
}  // namespace audio

namespace crossroads {

class Session;

struct WindowSettings {
  int width = 720;  // window size at start-up (portrait, like a phone)
  int height = 1280;
  bool fixedFrame = false;  // step by 1/fps instead of the measured frame time
  bool vsync = true;
  bool visible = true;
  // Shrink the window (keeping its shape) when the screen is smaller; off for screenshots,
  // which must have the same size everywhere.
  bool fitToDisplay = false;
  // The title screen before play, pausing when the window loses focus, and sound: what a
  // player gets (the command turns them on); off for the tests and benchmarks that drive play
  // themselves.
  bool title = false;
  bool pauseOnFocusLoss = false;
  bool sound = false;
  // Tests: the sound bank's worker renders nothing until play needs it.
  bool holdSoundBank = false;
};

class WindowLoop {
 public:
  // Opens the window, the GL context, the sound and the shell with its game view (the session
  // with the main scene loaded, the renderer, the simulated player when answers or a seed are
  // given). nullptr with a one-line message on failure (no display, no GL, bad content). No
  // audio device is no failure: the game plays silently.
  static std::unique_ptr<WindowLoop> Open(const Options& options, const WindowSettings& settings,
                                          std::string& error);
  ~WindowLoop();
  WindowLoop(const WindowLoop&) = delete;
  WindowLoop& operator=(const WindowLoop&) = delete;

  // One frame: events, step, draw (unless `draw` is false: tests fast-forward to the moments
  // they look at). False once the player has asked to quit.
  bool Frame(bool draw = true);
  void Swap() { window_.Swap(); }
  // Handles one event as the frame does (exposed so tests can feed synthetic ones).
  void HandleEvent(const SDL_Event& event);

  // The drawable size in pixels, and the canvas placement within it.
  int width() const { return shell_->view().width(); }
  int height() const { return shell_->view().height(); }
  render::Viewport viewport() const { return shell_->view().viewport(); }
  // Window coordinates (as mouse events report them) of a canvas point.
  engine::Vec2 WindowPointOf(engine::Vec2 canvasPoint) const;

  // The last drawn frame, read back: RGBA rows top first, or written as a PNG.
  std::vector<std::uint8_t> ReadPixels() const { return render::Renderer::ReadPixels(width(), height()); }
  bool WriteScreenshot(const std::filesystem::path& file, std::string& error) const;

  Shell& shell() { return *shell_; }
  GameView& view() { return shell_->view(); }
  Session& session() { return shell_->session(); }
  render::Renderer& renderer() { return shell_->view().renderer(); }
  GlWindow& window() { return window_; }
  // The sound when it is on (nullptr otherwise), and its OpenAL output (nullptr with no device).
  audio::GameSounds* sounds() { return sound_ ? sound_->sounds() : nullptr; }
  audio::OpenAlOutput* openAl() { return sound_ ? sound_->openAl() : nullptr; }
  ShellSound* shellSound() { return sound_.get(); }
  // Milliseconds the last frame spent stepping the game and drawing it.
  double lastStepMs() const { return shell_->view().lastStepMs(); }
  double lastDrawMs() const { return shell_->view().lastDrawMs(); }
  bool quitRequested() const { return quit_; }

 private:
  WindowLoop() = default;
  // A tap at a point in window units (as mouse and touch events report them).
  void TapAt(float windowX, float windowY);

  Options options_;
  WindowSettings settings_;
  // Destroyed bottom up: the shell (with the game view's renderer) while the window's GL
  // context lives, and while the sound that listens to its worlds' traces still exists.
  GlWindow window_;
  std::unique_ptr<ShellSound> sound_;
  std::unique_ptr<Shell> shell_;
  FrameClock clock_;
  bool overlay_ = false;
  bool quit_ = false;
};

}  // namespace crossroads
