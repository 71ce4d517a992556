// One windowed game: the SDL window and its GL context around the shared GameView, and the
// frame that ties them: SDL's events (clicks and touches become taps, Escape or closing quits,
// F1 toggles the frame-time overlay), one step with the real frame time (or the runner's fixed
// one), drawing, and the swap. The window frontend runs it until it quits; the screenshot
// tests and the render benchmark drive it frame by frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/options.h"
#include "app/view/game_view.h"
#include "app/window/gl_window.h"
#include "engine/math.h"
#include "render/renderer.h"

union SDL_Event;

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
};

class WindowLoop {
 public:
  // Opens the window, the GL context and the game view (the session with the main scene
  // loaded, the renderer, the simulated player when answers or a seed are given). nullptr
  // with a one-line message on failure (no display, no GL, bad content).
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
  int width() const { return view_->width(); }
  int height() const { return view_->height(); }
  render::Viewport viewport() const { return view_->viewport(); }
  // Window coordinates (as mouse events report them) of a canvas point.
  engine::Vec2 WindowPointOf(engine::Vec2 canvasPoint) const;

  // The last drawn frame, read back: RGBA rows top first, or written as a PNG.
  std::vector<std::uint8_t> ReadPixels() const { return render::Renderer::ReadPixels(width(), height()); }
  bool WriteScreenshot(const std::filesystem::path& file, std::string& error) const;

  GameView& view() { return *view_; }
  Session& session() { return view_->session(); }
  render::Renderer& renderer() { return view_->renderer(); }
  GlWindow& window() { return window_; }
  // Milliseconds the last frame spent stepping the game and drawing it.
  double lastStepMs() const { return view_->lastStepMs(); }
  double lastDrawMs() const { return view_->lastDrawMs(); }
  bool quitRequested() const { return quit_; }

 private:
  WindowLoop() = default;
  // A tap at a point in window units (as mouse and touch events report them).
  void TapAt(float windowX, float windowY);

  Options options_;
  WindowSettings settings_;
  // The view goes before the window: the renderer is torn down while its GL context lives.
  GlWindow window_;
  std::unique_ptr<GameView> view_;
  FrameClock clock_;
  bool overlay_ = false;
  bool quit_ = false;
};

}  // namespace crossroads
