// The shell around play, the same for every frontend that shows a screen (the window now, the
// browser page too): the title screen before play (the game's name over a live scene,
// "Continue: LEVEL n" or "Play", "Settings"), the pause button, the pause overlay (Resume,
// Settings, Quit to title) and the settings. It owns the session and decides when the game is
// stepped: on the title and while paused it is not stepped at all (no clock advances, no
// sequence resumes), and taps on the shell's screens never reach it. The frontend feeds it
// frames, taps, the back key and focus changes, draws what it says, and plays sound through
// the hooks. No SDL, GL or browser calls here.
//
// Scripted runs (the simulated player of --answers or --seed) skip the title and play at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/core/options.h"
#include "app/shell/settings.h"
#include "engine/math.h"

namespace engine {
class ContentLoader;
class World;
}  // namespace engine

namespace crossroads {

class Menus;
class Player;
class Session;

class Shell {
 public:
  enum class Screen { title, playing, paused, settings };

  struct Hooks {
    // A session opened (at start and after Quit to title): attach trace listeners here.
    std::function<void(Session&)> sessionOpened;
    // The screen changed (sound pauses with the game, the music plays on the title).
    std::function<void(const Shell&)> screenChanged;
    std::function<void(const Settings&)> settingsChanged;
    // Vibrates briefly; empty when the device cannot.
    std::function<void()> vibrate;
  };

  // Opens the shell's screens (content/shell.json) and the session. With `showTitle` false
  // play starts at once. nullptr with a one-line message on failure.
  static std::unique_ptr<Shell> Open(const Options& options, bool showTitle, Hooks hooks, std::string& error);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // One frame of `realSeconds`: the shell's own screens, and the game when it is playing.
  void Frame(float realSeconds);
  // A tap at a canvas point (720 x 1280, origin bottom-left).
  void Tap(engine::Vec2 canvasPoint);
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
  void ToggleSetting(int which);  // 0 effects, 1 music, 2 vibration
  void StepVolume(int which);     // 0 effects down, 1 effects up, 2 music down, 3 music up
  void ApplySettings(const Settings& settings);

  Screen screen() const { return screen_; }
  // The game is paused: on the pause overlay, or in the settings opened from it.
  bool gamePaused() const {
    return screen_ == Screen::paused || (screen_ == Screen::settings && settingsReturn_ == Screen::paused);
  }
  // Before play: on the title, or in the settings opened from it.
  bool onTitle() const {
    return screen_ == Screen::title || (screen_ == Screen::settings && settingsReturn_ == Screen::title);
  }
  bool quitRequested() const { return quit_; }
  Session& session() { return *session_; }
  Player* player() { return player_.get(); }
  const Settings& settings() const { return settings_; }
  // The world whose scene is drawn: the title's backdrop on the title, else the game.
  engine::World& sceneWorld();
  // The shell's own world, whose interface is drawn over the scene.
  engine::World& menus() { return *menus_; }
  // The title's play button text ("Continue: LEVEL 3", or "Play" on a fresh save).
  std::string PlayLabel();

 private:
  Shell() = default;
  bool OpenSession(std::string& error);
  void SetScreen(Screen screen);
  void Vibrate();

  Options options_;
  Hooks hooks_;
  std::unique_ptr<engine::ContentLoader> loader_;
  std::unique_ptr<engine::World> menus_;
  Menus* screens_ = nullptr;
  // The player listens to the session's trace: it goes after the session.
  std::unique_ptr<Player> player_;
  std::unique_ptr<Session> session_;
  Screen screen_ = Screen::title;
  Screen settingsReturn_ = Screen::title;
  Settings settings_;
  bool quit_ = false;
};

}  // namespace crossroads
