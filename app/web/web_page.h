// The browser page's frontend around the shared GameView: WebGL 2 on the page's canvas through
// emscripten's html5 API, the frame loop on the browser's animation frames, taps from touch and
// mouse mapped from CSS pixels to the canvas's drawing-buffer pixels, the drawing buffer kept at
// the canvas's CSS size times the device pixel ratio (rotation, resizing, zoom), and the game
// paused while the tab is hidden. Only the browser build compiles this.
//
// Places for what a phone game adds on top: OnUserActivation runs inside every touch, click and
// key handler (a browser lets sound start only there); SetHidden pauses and resumes; OnBack is
// Escape.
#pragma once

#include <memory>
#include <string>

#include "app/core/options.h"
#include "app/view/game_view.h"

namespace crossroads::web {

// What the page's address asks for besides the game's own options (ParsePageQuery).
struct PageSettings {
  bool trace = false;    // trace lines to `crossroads.trace`
  bool overlay = false;  // the frame-time overlay from the start (F1 toggles it)
};

struct PageCommand {
  Options options;
  PageSettings settings;
  std::string error;  // a usage error, for the page to show
};

// The page's query string ("?answers=0,1,0&fps=30&trace") as the command's options: `answers`,
// `seed`, `fps`, `fixed-step`, `fixed-frame` and `verbose` mean what they mean to
// `crossroads play --window`; `trace` and `overlay` are the page's own.
PageCommand ParsePageQuery(const std::string& query);

class WebPage {
 public:
  // The canvas the page draws on, as a CSS selector.
  static constexpr const char* kCanvas = "#canvas";

  // Makes the WebGL 2 context and the game view; false with a one-line message.
  bool Open(const PageCommand& command, std::string& error);
  // Registers the event handlers and starts the animation-frame loop.
  void Start();

  // One animation frame at `timeMs` (the browser's time stamp): size, step, draw.
  bool Frame(double timeMs);
  // A tap at a point in CSS pixels from the canvas's top-left corner.
  void TapAtCss(double x, double y);
  // The hidden tab: the world is not stepped; back again, the game resumes where it was, with
  // no jump in game time.
  void SetHidden(bool hidden);
  // Inside every user gesture's handler (touch end, mouse down, key down).
  void OnUserActivation();
  // The WebGL context is gone (the phone took the GPU back): the game stops where it was, and
  // the page says to reload it.
  void OnContextLost();
  // Escape (and, once the page routes it, a phone's back button).
  void OnBack();
  void ToggleOverlay() { overlay_ = !overlay_; }

  // Where the shown widget at `path` ("Main/HUD/Answer1") is, in CSS pixels from the canvas's
  // top-left corner: the centre of its scaled rectangle and that rectangle's size. False when
  // there is none or it is hidden.
  struct CssBox {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  };
  bool Locate(const std::string& path, CssBox& box) const;

  GameView& view() { return *view_; }

 private:
  // Matches the drawing buffer to the canvas's CSS size times the device pixel ratio.
  void FitDrawingBuffer();

  std::unique_ptr<GameView> view_;
  FrameClock clock_;
  PageSettings settings_;
  int contextHandle_ = 0;
  double cssWidth_ = 1.0, cssHeight_ = 1.0;
  int pixelWidth_ = 1, pixelHeight_ = 1;
  bool hidden_ = false;
  bool contextLost_ = false;
  bool overlay_ = false;
  bool firstFrameReported_ = false;
};

}  // namespace crossroads::web
