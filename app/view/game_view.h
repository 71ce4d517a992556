// The part of a graphical frontend that no platform owns: the session, the simulated player
// and the renderer; taps given in drawable pixels, mapped through the canvas viewport to the
// widgets' hit test; one frame as a step of the session and a draw; the frame-time figures of
// the overlay; pause (the world is not stepped at all). The SDL window (app/window) and the
// browser page (app/web) each own one and feed it their events, their clock and their
// drawable size; neither copies what is here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/options.h"
#include "app/core/session.h"
#include "app/view/reveal_staging.h"
#include "engine/math.h"
#include "engine/screen.h"
#include "render/renderer.h"

namespace crossroads {

class Player;

// Frame time from a monotonic clock in seconds: the time since the previous frame, or the
// fixed frame time. Restart(now) at the start and at a resume (from pause, a tab shown again):
// the next frame counts from then, so game time does not jump over the time spent away.
class FrameClock {
 public:
  explicit FrameClock(float fixedFrameTime = 0.0f) : fixed_(fixedFrameTime) {}
  void Restart(double now) { last_ = now; }
  // The frame time of the frame starting at `now`.
  float Tick(double now);
  // The last measured interval in seconds (also with a fixed frame time).
  double measured() const { return measured_; }

 private:
  float fixed_ = 0.0f;
  double last_ = 0.0;
  double measured_ = 0.0;
};

// The on-screen lines that tell the player a save failed (`problem`, the store's words), which
// the overlay cuts to the screen's width; none when `problem` is empty.
std::vector<std::string> SaveWarningLines(const std::string& problem);

class GameView {
 public:
  // Opens the session (the main scene loaded, on the frontend's `stores` where it gives them)
  // and the simulated player when the options give answers or a seed; no GL yet, so any thread
  // may open it while the frontend makes its context. nullptr with a one-line message on bad
  // content.
  static std::unique_ptr<GameView> Open(const Options& options, std::string& error, SessionStores stores = {});
  // Then the renderer, on the current GL context, before anything is drawn. False with a
  // message (shaders, fonts).
  bool InitRenderer(render::GlDialect dialect, const std::filesystem::path& fontDir, std::string& error);
  ~GameView();
  GameView(const GameView&) = delete;
  GameView& operator=(const GameView&) = delete;

  // A new session in place of the current one (the main scene loaded again from the save, as
  // at a start), with its player; the renderer stays. `stores` as for Open (empty: the save
  // folder's). False with a message when it cannot open.
  bool Restart(const Options& options, std::string& error, SessionStores stores = {});

  // The drawable's size in pixels, told by the frontend every frame before taps and drawing,
  // and the pixels at its top and bottom outside the screen's safe area (a notch, a home
  // indicator; none in a window). The session's world lays its canvases out for them.
  void SetDrawableSize(int width, int height);
  void SetSafeInsets(float top, float bottom);
  int width() const { return width_; }
  int height() const { return height_; }
  // The screen the canvases of every world drawn with this view are laid out for.
  engine::Screen screen() const { return {width_, height_, safeTop_, safeBottom_}; }
  // The canvas placement in the drawable.
  render::Viewport viewport() const { return render::Renderer::ViewportFor(width_, height_); }

  // A tap at a drawable pixel, y down (as pointer events report it once scaled to pixels).
  void TapAtPixel(float x, float yDown);
  // The drawable pixel (y down) of a canvas point; the inverse of the tap's mapping.
  engine::Vec2 PixelOf(engine::Vec2 canvasPoint) const { return viewport().WindowPoint(canvasPoint); }
  // One step of the session by `frameTime` seconds, then the simulated player's due taps.
  // Nothing while paused.
  void Step(float frameTime);
  // Draws the world into the current framebuffer; with `overlay` the frame-time overlay on
  // top: the view's figures, then the frontend's `extraLines` (its GL, its driver).
  void Draw(bool overlay = false, const std::vector<std::string>& extraLines = {});

  // Paused: Step leaves the world alone (what the frontend draws over it is its own).
  void SetPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }

  // Records one measured frame interval for the overlay's figures.
  void RecordFrame(double milliseconds);
  std::vector<std::string> OverlayLines() const;

  Session& session() { return *session_; }
  Player* player() { return player_.get(); }
  render::Renderer& renderer() { return renderer_; }
  bool drawnOnce() const { return drawnOnce_; }
  // Milliseconds the last Step and Draw took.
  double lastStepMs() const { return stepMs_; }
  double lastDrawMs() const { return drawMs_; }

 private:
  GameView() = default;

  // Destroyed bottom up: the renderer while the frontend's GL context lives, the session while
  // the player that listens to its trace still exists.
  std::unique_ptr<Player> player_;
  std::unique_ptr<Session> session_;
  render::Renderer renderer_;
  RevealStaging staging_;
  int width_ = 1, height_ = 1;
  float safeTop_ = 0.0f, safeBottom_ = 0.0f;
  double stepMs_ = 0.0, drawMs_ = 0.0;
  bool drawnOnce_ = false;
  bool paused_ = false;
  std::vector<double> recentFrames_;  // milliseconds, a ring
  std::size_t recentNext_ = 0;
};

}  // namespace crossroads
