// An SDL2 window with a GL context for the renderer: OpenGL 3.3 core where the driver has it,
// else OpenGL ES 3.0 (the shaders serve both; CROSSROADS_GL=es forces ES). Also opens the
// windows of the screenshot tests and the render benchmark, under Xvfb or SDL's offscreen
// driver.
#pragma once

#include <string>

#include "app/view/driver_allocations.h"
#include "render/gl.h"

struct SDL_Window;

namespace crossroads {

// Points SDL at the video drivers that show a window on the display the environment names (X11
// for DISPLAY, Wayland for WAYLAND_DISPLAY) unless SDL_VIDEODRIVER names one itself. Left to
// itself SDL falls back to its offscreen driver when the display named is stale, and the game
// would play in a window nobody sees; offscreen is had only by asking for it. False, with the
// reason, when the environment names no display at all.
bool ChooseVideoDrivers(std::string* why);
// Whether a window can open: SDL's video starts on a display through ChooseVideoDrivers'
// drivers. Else false with the reason ("DISPLAY=:99 names no running X server").
bool DisplayOpens(std::string* why);

class GlWindow {
 public:
  GlWindow() = default;
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  // Initialises SDL's video and opens the window; false with a message (no display, no GL).
  // With `fitToDisplay` a window taller or wider than the screen's usable area is scaled down
  // to fit it, keeping its shape.
  bool Open(const std::string& title, int width, int height, bool resizable, bool vsync, bool visible,
            bool fitToDisplay, std::string* error);
  void Swap();
  // Drawable size in pixels (differs from the window size on high-density screens).
  void DrawableSize(int* width, int* height) const;
  // Window size in the units mouse events report.
  void WindowSize(int* width, int* height) const;

  SDL_Window* window() const { return window_; }
  render::GlDialect dialect() const { return dialect_; }
  // Whether the driver took the swap interval (software drivers under Xvfb often do not).
  bool vsyncActive() const { return vsyncActive_; }
  const std::string& description() const { return description_; }

 private:
  bool OpenContext(const std::string& title, int width, int height, bool resizable, bool vsync, bool visible,
                   bool fitToDisplay, std::string* error);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  render::GlDialect dialect_ = render::GlDialect::core33;
  std::string description_;
  bool sdlStarted_ = false;
  bool vsyncActive_ = false;
  // SDL's offscreen driver: Swap() paces the frames itself (gl_window.cpp); the last frame's
  // fence (a GLsync) while it may still be drawing.
  bool paceFrames_ = false;
  void* inFlight_ = nullptr;
};

}  // namespace crossroads
