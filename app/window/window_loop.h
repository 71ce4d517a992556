// One windowed game: the SDL window, the shell with the session (the title, pause and
// settings around play), the sound and the renderer, and the frame that ties them: events
// (clicks and touches become taps, Escape goes back (pauses play, quits from the title),
// losing focus pauses, closing quits, F1 toggles the frame-time overlay), one frame of the
// shell with the real frame time (or the runner's fixed one), the sound, drawing, and the
// swap. The window frontend runs it until it quits; the screenshot tests and the render
// benchmark drive it frame by frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/options.h"
#include "app/window/gl_window.h"
#include "engine/math.h"
#include "render/renderer.h"

union SDL_Event;

namespace audio {
class GameSounds;
class OpenAlOutput;
class SoundOutput;
struct SoundBank;
}  // namespace audio

namespace crossroads {

class Session;
class Shell;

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
  // player gets (the command turns them on); off for the tests and the benchmark that drive
  // play themselves.
  bool title = false;
  bool pauseOnFocusLoss = false;
  bool sound = false;
};

class WindowLoop {
 public:
  // Opens the window, the GL context, the session (the main scene loaded) and the renderer,
  // and sets up the simulated player when answers or a seed are given. nullptr with a one-line
  // message on failure (no display, no GL, bad content).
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
  int width() const { return width_; }
  int height() const { return height_; }
  render::Viewport viewport() const { return render::Renderer::ViewportFor(width_, height_); }
  // Window coordinates (as mouse events report them) of a canvas point.
  engine::Vec2 WindowPointOf(engine::Vec2 canvasPoint) const;

  // The last drawn frame, read back: RGBA rows top first, or written as a PNG.
  std::vector<std::uint8_t> ReadPixels() const { return render::Renderer::ReadPixels(width_, height_); }
  bool WriteScreenshot(const std::filesystem::path& file, std::string& error) const;

  Session& session();
  Shell& shell() { return *shell_; }
  // The sound, when it is on (nullptr otherwise); its output is OpenAL, or silent with no device.
  audio::GameSounds* sounds() { return sounds_.get(); }
  audio::OpenAlOutput* openAl() { return openAl_.get(); }
  render::Renderer& renderer() { return renderer_; }
  GlWindow& window() { return window_; }
  // Milliseconds the last frame spent stepping the game and drawing it.
  double lastStepMs() const { return stepMs_; }
  double lastDrawMs() const { return drawMs_; }
  bool quitRequested() const { return quit_; }

 private:
  WindowLoop() = default;
  void TapAt(float windowX, float windowY);
  std::vector<std::string> OverlayLines() const;

  Options options_;
  WindowSettings settings_;
  // Destroyed bottom up: the renderer while its GL context lives, the shell (and the session's
  // world, whose removal steps may still trace) while the sound that listens to it exists.
  GlWindow window_;
  std::unique_ptr<audio::SoundBank> bank_;
  std::unique_ptr<audio::OpenAlOutput> openAl_;
  std::unique_ptr<audio::SoundOutput> silent_;
  std::unique_ptr<audio::GameSounds> sounds_;
  std::unique_ptr<Shell> shell_;
  render::Renderer renderer_;
  int width_ = 0, height_ = 0;
  std::uint64_t lastCounter_ = 0;
  double stepMs_ = 0.0, drawMs_ = 0.0;
  bool overlay_ = false;
  bool drawnOnce_ = false;
  bool quit_ = false;
  // Recent frame times for the overlay, milliseconds.
  std::vector<double> recentFrames_;
  std::size_t recentNext_ = 0;
};

}  // namespace crossroads
