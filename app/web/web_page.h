// The browser page's frontend around the shared shell (the title, pause, settings and sound
// around the game view, as in the window): WebGL 2 on the page's canvas through emscripten's
// html5 API, the frame loop on the browser's animation frames, taps from touch and mouse mapped
// from CSS pixels to the canvas's drawing-buffer pixels, the drawing buffer kept at the
// canvas's CSS size times the device pixel ratio (rotation, resizing, zoom); sound through
// emscripten's OpenAL on Web Audio, resumed inside the first user gesture (a browser starts
// audio only there); pause on a hidden tab, on the window losing focus, on Escape and on the
// phone's back gesture (an entry of the page's history that the gesture pops); vibration on
// taps where the browser has it. Only the browser build compiles this.
#pragma once

#include <memory>
#include <string>

#include "app/core/options.h"
#include "app/shell/shell.h"
#include "app/shell/shell_sound.h"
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

  // Makes the WebGL 2 context, the sound and the shell with its game view; false with a
  // one-line message. A page with a simulated player (`answers`, `seed`) plays at once, as the
  // window's scripted runs do; otherwise it opens on the title.
  bool Open(const PageCommand& command, std::string& error);
  // Registers the event handlers and starts the animation-frame loop.
  void Start();

  // One animation frame at `timeMs` (the browser's time stamp): size, step, draw.
  bool Frame(double timeMs);
  // A tap at a point in CSS pixels from the canvas's top-left corner.
  void TapAtCss(double x, double y);
  // A tap at the centre of a shown widget ("Main/HUD/Answer1"), as a finger there would make
  // it (the page's own buttons for a screen reader); false when it is not shown.
  bool TapWidget(const std::string& path);
  // The hidden tab: nothing is stepped and the sound holds; play pauses (the overlay waits
  // for Resume), and the time away never reaches the game's clocks.
  void SetHidden(bool hidden);
  // The window lost focus: play pauses.
  void OnBlur();
  // Inside every user gesture's handler (touch end, mouse down, key down): audio resumes, and a
  // vibration the gesture's tap asked for before the browser allowed it.
  void OnUserActivation();
  // The WebGL context is gone (the phone took the GPU back): the game stops where it was, and
  // the page says to reload it.
  void OnContextLost();
  // Escape: pauses play, goes back from the overlay and the settings.
  void OnBack();
  // The history entry the page pushed for play was popped (the phone's back gesture, the
  // browser's back button): the shell goes back as on Escape.
  void OnHistoryPopped();
  void ToggleOverlay() {
    overlay_ = !overlay_;
    Wake();
  }

  // Where the shown widget at `path` ("Main/HUD/Answer1") is, in CSS pixels from the canvas's
  // top-left corner: the centre of its scaled rectangle and that rectangle's size. False when
  // there is none or it is hidden.
  struct CssBox {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  };
  // The shell's widgets ("Shell/Screens/Title/Play") as well as the game's.
  bool Locate(const std::string& path, CssBox& box) const;
  // The page's state as JSON, for tests and tools: the shell's screen and its play label, the
  // settings, the sound (rendered parts, the audio context's state, resumes asked), vibrations
  // made.
  std::string StateJson() const;

  GameView& view() { return shell_->view(); }
  Shell& shell() { return *shell_; }

 private:
  // Matches the drawing buffer to the canvas's CSS size times the device pixel ratio.
  void FitDrawingBuffer();
  // Keeps one entry of the page's history ahead while the shell is off the title, so that the
  // back gesture has somewhere to go inside the game.
  void SyncHistory(Shell::Screen screen);
  void Vibrate();
  void HoldSound() { sound_->SetHidden(hidden_ || contextLost_); }
  // On a screen that stands still (paused, the settings, the ending) once it has settled, and
  // while the canvas keeps its size, a frame steps and draws nothing: the last picture stays on
  // the canvas and the phone idles. Anything the player does, and any new screen, wakes it.
  bool Quiet();
  // Tells the page the words and the answers on screen when they change.
  void Speak();
  void Wake() { settledFrames_ = 0; }

  // Destroyed bottom up: the shell before the sound that listens to its worlds.
  std::unique_ptr<ShellSound> sound_;
  std::unique_ptr<Shell> shell_;
  FrameClock clock_;
  PageSettings settings_;
  bool scripted_ = false;  // a simulated player taps: no title, no pause it cannot resume
  int contextHandle_ = 0;
  double cssWidth_ = 1.0, cssHeight_ = 1.0;
  int pixelWidth_ = 1, pixelHeight_ = 1;
  bool hidden_ = false;
  bool contextLost_ = false;
  bool overlay_ = false;
  bool firstFrameReported_ = false;
  // The history entry: ahead now; pushed by this document (one left by an earlier load of the
  // page is reused, never popped: going back to it could load the page again); pops asked.
  bool guarded_ = false;
  bool ownGuard_ = false;
  int popsExpected_ = 0;
  bool vibratePending_ = false;
  int vibrations_ = 0;
  int resumes_ = 0;
  Shell::Screen drawnScreen_ = Shell::Screen::title;
  int settledFrames_ = 0;  // frames drawn since the last input or change of screen
  long long framesDrawn_ = 0, framesQuiet_ = 0;
  std::string spokenWords_, spokenFirst_, spokenSecond_;
};

}  // namespace crossroads::web
