// The shell's sound, the same for every frontend that has one (the window, the browser page):
// the sound bank rendered from content/audio/, the OpenAL output (silence, with a warning, where
// there is no device), the trace listener on each session's world and on the shell's own (taps
// on its buttons sound too), and the shell's hooks that pause it with the game, play the music
// alone on the title and follow the settings. The bank is rendered behind the title, so the
// first frame is not kept waiting: the window on a thread of its own started at launch, the
// browser page (no threads) a few parts a frame; either finishes it at once when play starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/shell/settings.h"
#include "app/shell/shell.h"

namespace audio {
class GameSounds;
class OpenAlOutput;
class SoundBankLoader;
class SoundOutput;
struct SoundBank;
}  // namespace audio

namespace engine {
class World;
}

namespace crossroads {

class ShellSound {
 public:
  // Reads and checks content/audio/ (nothing is rendered yet). nullptr with the content's
  // one-line message.
  static std::unique_ptr<ShellSound> Open(const std::filesystem::path& contentDir, std::string& error);
  ~ShellSound();
  ShellSound(const ShellSound&) = delete;
  ShellSound& operator=(const ShellSound&) = delete;

  // Adds the sound's part to the shell's hooks (before Shell::Open), after the frontend's own.
  void Hook(Shell::Hooks& hooks);
  // After Shell::Open: the shell's own buttons sound too.
  void Attach(Shell& shell);

  // Renders the bank on a worker thread from now on; until it is done, Load only asks whether
  // it is (the loader is the worker's alone until it is joined). A held worker renders nothing
  // until LoadAll (tests: the title drawn before any of the bank). Destroying the sound stops
  // the worker within a few milliseconds, inside the part it is rendering, so quitting never
  // waits for the rest of the bank.
  void RenderInBackground(bool held = false);
  // Renders parts of the bank for about `budgetMs` (at least one part); once every part is
  // rendered the output opens and the sound follows the game from then on. True once ready.
  bool Load(double budgetMs);
  // Everything at once (waiting for the worker's parts first).
  void LoadAll();
  bool ready() const { return sounds_ != nullptr; }
  // Parts of the bank rendered, and in all.
  std::size_t partsRendered() const;
  std::size_t parts() const { return parts_; }

  // After each frame (also on the title and while paused): footsteps by the game's clock, the
  // listener at its camera, the loops' ramps.
  void Update(Shell& shell, float realSeconds);
  // The page is hidden: every sound holds, the title's music too.
  void SetHidden(bool hidden);
  // Inside a user gesture's handler: resumes a browser's suspended audio.
  void Resume();

  // Once ready: the listener and its OpenAL output (nullptr with no device).
  audio::GameSounds* sounds() { return sounds_.get(); }
  audio::OpenAlOutput* openAl() { return openAl_.get(); }

 private:
  ShellSound() = default;
  void Start();
  void ApplyPause();
  void JoinWorker();

  std::unique_ptr<audio::SoundBankLoader> loader_;
  std::size_t parts_ = 0;
  // Destroyed bottom up: the listener before the output it plays on and the bank it reads.
  std::unique_ptr<audio::SoundBank> bank_;
  std::unique_ptr<audio::OpenAlOutput> openAl_;
  std::unique_ptr<audio::SoundOutput> silent_;
  std::unique_ptr<audio::GameSounds> sounds_;
  // What the shell told before the sound was ready, to start from.
  engine::World* session_ = nullptr;
  engine::World* menus_ = nullptr;
  Settings settings_;
  bool gamePaused_ = false;
  bool onTitle_ = false;
  bool hidden_ = false;

  std::thread worker_;
  std::mutex workerMutex_;
  std::condition_variable workerWake_;
  bool workerHeld_ = false;  // under workerMutex_
  std::atomic<bool> workerStop_{false};
  std::atomic<bool> workerDone_{false};
  std::atomic<std::size_t> workerRendered_{0};
};

}  // namespace crossroads
