// SDL2 window and GL context set-up.
#include "app/window/gl_window.h"

#include <SDL.h>  // window, GL context, events

#include <algorithm>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// The leak checker's record of dynamic TLS is off in every program that opens a GL window.
// The GL driver's libraries keep thread-local blocks, which glibc (2.25 and later) allocates
// with malloc. The sanitizer runtime here (GCC 12's) takes a block whose address is 16 bytes
// past a page boundary for a glibc 2.19 one, reads the two words before it as the block's
// start and size, and so records a bogus range; the leak check at exit scans it and its
// stop-the-world tracer crashes ("Tracer caught signal 11", "LeakSanitizer has encountered a
// fatal error") after every test has passed. Where a block lands is chance, so any window
// test could fail so, under load more often. Leak checking loses nothing: blocks that glibc's
// loader allocates are scanned as reachable anyway. LSAN_OPTIONS=intercept_tls_get_addr=1
// turns the record back on.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
#endif

namespace crossroads {

namespace {

// A frame that takes longer than this to draw is not waited for any longer (a hung driver
// must not hang the game).
constexpr GLuint64 kFrameWaitLimitNs = 1'000'000'000;

// Context attributes of one attempt: desktop core first, then ES.
bool TryContext(SDL_Window* window, render::GlDialect dialect, SDL_GLContext* out) {
  if (dialect == render::GlDialect::core33) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  }
  *out = SDL_GL_CreateContext(window);
  return *out != nullptr;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

bool ChooseVideoDrivers(std::string* why) {
  // A driver asked for by name is SDL's to find.
  if (!EnvironmentValue("SDL_VIDEODRIVER").empty()) return true;
  const std::string x11 = EnvironmentValue("DISPLAY");
  const std::string wayland = EnvironmentValue("WAYLAND_DISPLAY");
  // A Wayland display named by its socket's name lies in XDG_RUNTIME_DIR: without that folder
  // it cannot be found (and libwayland would say so in a line of its own).
  const bool waylandFound = !wayland.empty() && (wayland.front() == '/' || !EnvironmentValue("XDG_RUNTIME_DIR").empty());
  // X11 first, as SDL 2 itself prefers; a stale display fails over to the other, not offscreen.
  std::string drivers;
  if (!x11.empty()) drivers = "x11";
  if (waylandFound) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty()) {
    *why = wayland.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                           : "WAYLAND_DISPLAY=" + wayland + " but XDG_RUNTIME_DIR, where its socket lies, is not set";
    return false;
  }
  // Over an empty SDL_VIDEODRIVER too, which SDL would read as "any driver".
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
  return true;
}

namespace {

// Why SDL's video did not start on the drivers ChooseVideoDrivers chose.
std::string WhyNoDisplay() {
  const std::string asked = EnvironmentValue("SDL_VIDEODRIVER");
  const std::string x11 = EnvironmentValue("DISPLAY");
  const std::string wayland = EnvironmentValue("WAYLAND_DISPLAY");
  if (!asked.empty()) return "SDL_VIDEODRIVER=" + asked + " opens no display: " + SDL_GetError();
  if (!x11.empty() && !wayland.empty()) {
    return "neither DISPLAY=" + x11 + " nor WAYLAND_DISPLAY=" + wayland + " names a running display server";
  }
  if (!x11.empty()) return "DISPLAY=" + x11 + " names no running X server";
  return "WAYLAND_DISPLAY=" + wayland + " names no running Wayland compositor";
}

}  // namespace

bool DisplayOpens(std::string* why) {
  if (!ChooseVideoDrivers(why)) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *why = WhyNoDisplay();
    return false;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

GlWindow::~GlWindow() {
  if (inFlight_) glDeleteSync(static_cast<GLsync>(inFlight_));
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlWindow::Open(const std::string& title, int width, int height, bool resizable, bool vsync, bool visible,
                    bool fitToDisplay, std::string* error) {
  const DriverAllocations driver;
  return OpenContext(title, width, height, resizable, vsync, visible, fitToDisplay, error);
}

bool GlWindow::OpenContext(const std::string& title, int width, int height, bool resizable, bool vsync,
                           bool visible, bool fitToDisplay, std::string* error) {
  std::string why;
  if (!ChooseVideoDrivers(&why)) {
    *error = "window: no display (" + why + ")";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = "window: no display (" + WhyNoDisplay() + ")";
    return false;
  }
  sdlStarted_ = true;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_Rect usable{};
  if (fitToDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // Leave room for the window's title bar.
    const double scale = std::min({1.0, static_cast<double>(usable.w) / width, (usable.h - 48.0) / height});
    if (scale > 0.2 && scale < 1.0) {
      width = static_cast<int>(width * scale);
      height = static_cast<int>(height * scale);
    }
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!visible) flags |= SDL_WINDOW_HIDDEN;
  window_ =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!window_) {
    *error = std::string("window: cannot open a window (") + SDL_GetError() + ")";
    return false;
  }
  SDL_GLContext context = nullptr;
  // CROSSROADS_GL=es asks for OpenGL ES 3.0 only: the dialect a browser build gets, so its
  // shaders can be checked on the desktop.
  const char* only = SDL_getenv("CROSSROADS_GL");
  const bool esOnly = only && SDL_strcmp(only, "es") == 0;
  if (!esOnly && TryContext(window_, render::GlDialect::core33, &context)) {
    dialect_ = render::GlDialect::core33;
  } else if (TryContext(window_, render::GlDialect::es30, &context)) {
    dialect_ = render::GlDialect::es30;
  } else {
    *error =
        std::string("window: neither OpenGL 3.3 nor OpenGL ES 3.0 is available (") + SDL_GetError() + ")";
    return false;
  }
  context_ = context;
  SDL_GL_MakeCurrent(window_, context);
  // Vsync where the driver allows it; adaptive first, so a late frame tears instead of waiting.
  if (vsync) {
    vsyncActive_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  paceFrames_ = SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
  description_ = std::string(version ? version : "?") + " on " + (renderer ? renderer : "?") + " (" +
                 SDL_GetCurrentVideoDriver() + ")";
  return true;
}

void GlWindow::Swap() {
  SDL_GL_SwapWindow(window_);
  if (!paceFrames_) return;
  // A pbuffer's swap neither flushes nor waits, so nothing stops the software rasteriser's
  // queue of frames, each holding its vertex and instance buffers, from growing without bound
  // (gigabytes over a level). Pace it as a display would: flush this frame and wait until the
  // previous one is drawn, so at most two are ever in flight.
  GLsync frame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  if (inFlight_) {
    glClientWaitSync(static_cast<GLsync>(inFlight_), GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitLimitNs);
    glDeleteSync(static_cast<GLsync>(inFlight_));
  }
  inFlight_ = frame;
}

void GlWindow::DrawableSize(int* width, int* height) const { SDL_GL_GetDrawableSize(window_, width, height); }

void GlWindow::WindowSize(int* width, int* height) const { SDL_GetWindowSize(window_, width, height); }

}  // namespace crossroads
