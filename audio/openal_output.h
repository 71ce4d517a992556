// Sound through OpenAL: OpenAL Soft natively, emscripten's OpenAL (Web Audio) in a browser.
// Uses only OpenAL 1.1 and 16-bit buffers, so both serve; OpenAL Soft's device clock, where
// present, stamps each effect with the moment the device plays it (the WAV test reads it).
// The bank's sounds become buffers at open; a pool of sources plays the effects (footsteps
// and emojis placed in the world, the rest at the listener), three more the loops.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/game_sounds.h"
#include "audio/sound_bank.h"

namespace audio {

// Keeps the libraries under OpenAL Soft from explaining a missing device at length on stderr
// (a dozen "ALSA lib ..." lines and OpenAL Soft's own "(EE)" lines before the game's one-line
// warning): OpenAL Soft's log level goes to none unless ALSOFT_LOGLEVEL is set, and ALSA's
// error lines go nowhere. Called before any thread starts (it sets the environment) and before
// the device opens; a run that asks for the details (--verbose) leaves them as they are.
void QuietAudioLibraries();

class OpenAlOutput : public SoundOutput {
 public:
  // Opens the default device (or none: nullptr, with the reason in `error`).
  static std::unique_ptr<OpenAlOutput> Open(const SoundBank& bank, std::string& error);
  ~OpenAlOutput() override;
  OpenAlOutput(const OpenAlOutput&) = delete;
  OpenAlOutput& operator=(const OpenAlOutput&) = delete;

  void PlayEffect(const Play& play) override;
  void SetEffectsGain(float gain) override;
  void SetLoop(int slot, const std::string& name, float gain) override;
  void SetListener(const engine::Vec3& position, const engine::Vec3& forward, const engine::Vec3& up) override;
  void SetPaused(bool paused) override;

  // Browsers start audio only inside a user gesture: the page calls this in a tap's handler
  // while its audio is not running (a native device runs from the start and needs none).
  void Resume();

  // Seconds of output the device has played since it opened (its clock where it has one).
  double DeviceSeconds() const;
  struct Played {
    std::string sound;
    double deviceSeconds = 0.0;
  };
  const std::vector<Played>& played() const { return played_; }
  const std::string& deviceName() const { return deviceName_; }

 private:
  OpenAlOutput() = default;
  unsigned FreeSource();

  const SoundBank* bank_ = nullptr;
  void* device_ = nullptr;
  void* context_ = nullptr;
  std::string deviceName_;
  std::map<std::string, unsigned> buffers_;  // effects, "music", "ambience:<name>"
  struct Effect {
    unsigned source = 0;
    float gain = 1.0f;  // its own, before the group's
    std::uint64_t started = 0;
  };
  std::vector<Effect> effects_;
  unsigned loops_[3] = {0, 0, 0};
  std::string loopNames_[3];
  float effectsGain_ = 1.0f;
  bool paused_ = false;
  std::vector<unsigned> pausedSources_;
  std::uint64_t plays_ = 0;
  [[maybe_unused]] bool hasClock_ = false;  // OpenAL Soft's device clock (not in a browser)
  std::int64_t openedAt_ = 0;  // steady clock, ns, where the device has no clock
  std::vector<Played> played_;
};

}  // namespace audio
