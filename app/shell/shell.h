// The shell around play, the same for every frontend that shows a screen (the window now, the
// browser page too): the title screen before play (the game's name over a live scene,
// "Continue: LEVEL n" or "Play", "Settings"), the pause button, the pause overlay (Resume,
// Settings, Quit to title), the settings, and the ending once the story is complete (a card
// per character, Play again and Title; ending.h). It owns the game view (session, player,
// renderer) and decides when the game is stepped: on the title and while paused it is not
// stepped at all (no clock advances, no sequence resumes), and taps on the shell's screens
// never reach it. The frontend feeds it frames, taps, the back key and focus changes, has it
// draw, and plays sound through the hooks. No SDL or browser calls here.
//
// Scripted runs (the simulated player of --answers or --seed) skip the title and play at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <filesystem>
#include <vector>

#include "app/core/options.h"
#include "app/core/session.h"  // SessionStores
#include "app/shell/settings.h"
#include "app/view/game_view.h"
#include "engine/math.h"

namespace engine {
class ContentLoader;
class World;
}  // namespace engine

namespace crossroads {

class EndingScreen;
class Menus;
class Subtitles;
class Session;

class Shell {
 public:
  enum class Screen { title, playing, paused, settings, ending };

  struct Hooks {
    // A session opened (at start and after Quit to title): attach trace listeners here.
    std::function<void(Session&)> sessionOpened;
    // The screen changed (sound pauses with the game, the music plays on the title).
    std::function<void(const Shell&)> screenChanged;
    std::function<void(const Settings&)> settingsChanged;
    // Vibrates briefly; empty when the device cannot.
    std::function<void()> vibrate;
    // The stores of each new session in place of the save folder's (the browser page's
    // localStorage); empty: the save folder.
    std::function<SessionStores()> stores;
  };

  // Opens the shell's screens (content/shell.json) and the game view on the current GL
  // context. With `showTitle` false play starts at once. nullptr with a one-line message on
  // failure.
  static std::unique_ptr<Shell> Open(const Options& options, render::GlDialect dialect,
                                     const std::filesystem::path& fontDir, bool showTitle, Hooks hooks,
                                     std::string& error);
  // The same in two steps, so that a frontend reads the content while it makes its GL context:
  // Load needs no GL (any thread; the hooks run there, except screenChanged), OpenRenderer is
  // then called once on the context's thread before any other call.
  static std::unique_ptr<Shell> Load(const Options& options, const std::filesystem::path& fontDir, bool showTitle,
                                     Hooks hooks, std::string& error);
  bool OpenRenderer(render::GlDialect dialect, std::string& error);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // One frame of `realSeconds`: the game when it is playing, and the shell's own screens.
  void Frame(float realSeconds);
  // The title's scene, or the game, with the shell's screens over it and, in play, a failing
  // save's warning over them; with `overlay` the frame-time figures (the view's, then
  // `extraLines`) on top.
  void Draw(bool overlay = false, const std::vector<std::string>& extraLines = {});
  // A tap at a canvas point (720 wide, 1280 or taller; origin bottom-left), or at a drawable
  // pixel (y down). The game gets none while its fade hides the screen (more than half black).
  void Tap(engine::Vec2 canvasPoint);
  void TapAtPixel(float x, float yDown) { Tap(view_->viewport().CanvasPoint(x, yDown)); }
  // Escape or the phone's back gesture: pauses play, goes back from the pause overlay and the
  // settings, and on the title asks to quit.
  void Back();
  // The window lost focus or the page was hidden.
  void FocusLost();

  // Screen actions (the buttons of the shell's screens call them).
  void Play();
  void Pause();
  void Resume();
  void QuitToTitle();
  void OpenSettings();
  void CloseSettings();
  void ToggleSetting(int which);  // 0 effects, 1 music, 2 vibration, 3 subtitles
  void StepVolume(int which);     // 0 effects down, 1 effects up, 2 music down, 3 music up
  void ApplySettings(const Settings& settings);
  // The ending: shown a few seconds after the last gallery's last word, or from the title
  // once the story is complete. A new story is asked for first, then made: the saved progress
  // reset in one write (kept as it was when that fails, and the screen says why), and play
  // from the first level.
  void ShowEnding();
  void AskNewStory();
  void CancelNewStory();
  void StartNewStory();
  void EndingToTitle();

  Screen screen() const { return screen_; }
  // The game is paused: on the pause overlay, or in the settings opened from it.
  bool gamePaused() const {
    return screen_ == Screen::paused || (screen_ == Screen::settings && settingsReturn_ == Screen::paused);
  }
  // Off play, over the title's scene: on the title or the ending, or in the settings opened
  // from the title.
  bool onTitle() const {
    return screen_ == Screen::title || screen_ == Screen::ending ||
           (screen_ == Screen::settings && settingsReturn_ == Screen::title);
  }
  bool quitRequested() const { return quit_; }
  GameView& view() { return *view_; }
  Session& session() { return view_->session(); }
  // The subtitles, outcome lines and banner words drawn over play; nullptr without them.
  const Subtitles* subtitles() const { return words_; }
  const Settings& settings() const { return settings_; }
  // The world whose scene is drawn: the title's backdrop on the title, else the game.
  engine::World& sceneWorld();
  // The shell's own world, whose interface is drawn over the scene.
  engine::World& menus() { return *menus_; }
  EndingScreen& ending() { return *ending_; }
  // The title's play button text ("Continue: LEVEL 3", "Play" on a fresh save, the ending's
  // once the story is complete).
  std::string PlayLabel();

 private:
  Shell() = default;
  bool OpenSession(std::string& error);
  // A fresh session, then `screen`; without one (content gone bad since start) the shell quits.
  void ReopenSessionOn(Screen screen);
  void SetScreen(Screen screen);
  void Vibrate();
  // The game's fade hides more than half of what it covers.
  static bool GameCovered();

  Options options_;
  std::filesystem::path fontDir_;
  bool showTitle_ = true;
  Hooks hooks_;
  std::unique_ptr<engine::ContentLoader> loader_;
  std::unique_ptr<engine::World> menus_;
  Menus* screens_ = nullptr;
  EndingScreen* ending_ = nullptr;
  double endingDue_ = -1.0;  // the game's real clock when the ending shows; < 0: not due
  Subtitles* words_ = nullptr;  // the words on screen in play, in the shell's screens
  std::unique_ptr<GameView> view_;
  Screen screen_ = Screen::title;
  Screen settingsReturn_ = Screen::title;
  Settings settings_;
  bool quit_ = false;
  bool drawnOnce_ = false;
};

}  // namespace crossroads
