// The bank, the output and the listener, tied to the shell.
#include "app/shell/shell_sound.h"

#include <chrono>

#include "app/core/session.h"
#include "audio/game_sounds.h"
#include "audio/openal_output.h"
#include "audio/sound_bank.h"
#include "engine/log.h"
#include "engine/world.h"

namespace crossroads {

namespace {

audio::SoundSettings SoundSettingsOf(const Settings& s) {
  return {s.effects, s.effectsVolume, s.music, s.musicVolume};
}

}  // namespace

// The part count is copied out now because Start drops the loader, and partsRendered still needs a
// total afterwards.
std::unique_ptr<ShellSound> ShellSound::Open(const std::filesystem::path& contentDir, std::string& error) {
  std::unique_ptr<ShellSound> sound(new ShellSound());
  sound->loader_ = std::make_unique<audio::SoundBankLoader>();
  if (!sound->loader_->Open(contentDir, error)) return nullptr;
  sound->parts_ = sound->loader_->parts();
  return sound;
}

// A joinable std::thread must be joined before it is destroyed, or the program terminates. The
// stop flag is set under the mutex so that a held worker cannot miss it between testing its
// condition and going to sleep.
ShellSound::~ShellSound() {
  if (!worker_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(workerMutex_);
    workerStop_ = true;
  }
  workerWake_.notify_all();
  worker_.join();
}

// Does nothing once the sound is ready or a worker exists. With `held` the thread starts but waits
// until JoinWorker or the destructor wakes it. From here until the join the loader belongs to the
// worker.
void ShellSound::RenderInBackground(bool held) {
  if (ready() || worker_.joinable()) return;
  workerHeld_ = held;
  worker_ = std::thread([this] {
    {
      std::unique_lock<std::mutex> lock(workerMutex_);
      workerWake_.wait(lock, [this] { return !workerHeld_ || workerStop_; });
    }
    const audio::StopRendersOn stopInside(workerStop_);
    try {
      while (!workerStop_.load(std::memory_order_relaxed)) {
        const bool more = loader_->Step();
        // Published as an atomic so that partsRendered can report progress without touching the
        // loader while the worker uses it.
        workerRendered_.store(loader_->rendered(), std::memory_order_relaxed);
        if (!more) break;
      }
    } catch (const audio::RenderStopped&) {
      // Quitting: the part in progress is dropped with the rest of the bank.
    }
    workerDone_.store(true, std::memory_order_release);
  });
}

// Lets a held worker go, then blocks until it has finished its loop. Afterwards the caller may use
// the loader again.
void ShellSound::JoinWorker() {
  if (!worker_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(workerMutex_);
    workerHeld_ = false;
  }
  workerWake_.notify_all();
  worker_.join();
}

// Wraps each hook already set and calls it last, once the sound has taken the change. The lambdas
// keep `this`, so this object must outlive any call to them. State is stored even before the
// sounds exist, for Start to apply.
void ShellSound::Hook(Shell::Hooks& hooks) {
  hooks.sessionOpened = [this, next = std::move(hooks.sessionOpened)](Session& session) {
    session_ = &session.world();
    if (sounds_) sounds_->Attach(*session_);
    if (next) next(session);
  };
  hooks.settingsChanged = [this, next = std::move(hooks.settingsChanged)](const Settings& s) {
    settings_ = s;
    if (sounds_) sounds_->SetSettings(SoundSettingsOf(s));
    if (next) next(s);
  };
  hooks.screenChanged = [this, next = std::move(hooks.screenChanged)](const Shell& shell) {
    gamePaused_ = shell.gamePaused();
    onTitle_ = shell.onTitle();
    // Play's first records (the level's ambience) must find the sound ready.
    if (!onTitle_) LoadAll();
    if (sounds_) {
      ApplyPause();
      sounds_->SetInPlay(!onTitle_);
    }
    if (next) next(shell);
  };
}

void ShellSound::Attach(Shell& shell) {
  menus_ = &shell.menus();
  if (sounds_) sounds_->Attach(*menus_);
}

std::size_t ShellSound::partsRendered() const {
  if (worker_.joinable()) return workerRendered_.load(std::memory_order_relaxed);
  return loader_ ? loader_->rendered() : parts_;
}

// With a worker it only polls, never waiting on unfinished parts. Without one it renders here,
// testing the budget after each part: even a budget of 0 renders one part, and a long part can
// overrun it.
bool ShellSound::Load(double budgetMs) {
  if (ready()) return true;
  if (worker_.joinable()) {
    if (!workerDone_.load(std::memory_order_acquire)) return false;
    JoinWorker();
    Start();
    return true;
  }
  const auto start = std::chrono::steady_clock::now();
  while (loader_->Step()) {
    if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs)
      return false;
  }
  Start();
  return true;
}

void ShellSound::LoadAll() {
  if (ready()) return;
  JoinWorker();
  while (loader_->Step()) {
  }
  Start();
}

// Needs every part rendered and no worker running. The bank is taken first because the output and
// the sounds are built on it; the worlds, settings and pause recorded so far are then applied.
void ShellSound::Start() {
  bank_ = loader_->Take();
  loader_.reset();
  std::string why;
  openAl_ = audio::OpenAlOutput::Open(*bank_, why);
  if (openAl_) {
    engine::Log::Info("sound", "playing on " + openAl_->deviceName());
    sounds_ = std::make_unique<audio::GameSounds>(*bank_, *openAl_);
  } else {
    engine::Log::Warning("sound", why);
    silent_ = std::make_unique<audio::SilentOutput>();
    sounds_ = std::make_unique<audio::GameSounds>(*bank_, *silent_);
  }
  if (session_) sounds_->Attach(*session_);
  if (menus_) sounds_->Attach(*menus_);
  sounds_->SetSettings(SoundSettingsOf(settings_));
  ApplyPause();
  sounds_->SetInPlay(!onTitle_);
}

// Either reason alone keeps the sound paused: when the page shows again over the pause overlay, it
// stays paused.
void ShellSound::ApplyPause() { sounds_->SetPaused(gamePaused_ || hidden_); }

void ShellSound::Update(Shell& shell, float realSeconds) {
  if (sounds_) sounds_->Update(shell.onTitle() ? nullptr : &shell.session().world(), realSeconds);
}

void ShellSound::SetHidden(bool hidden) {
  hidden_ = hidden;
  if (sounds_) ApplyPause();
}

void ShellSound::Resume() {
  if (openAl_) openAl_->Resume();
}

}  // namespace crossroads
