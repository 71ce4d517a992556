// The game's sound, as a listener to its trace (as text mode narrates it): each record the
// game makes (a tap, an answer, the mood meter's step, an emoji, a fade, an animation state,
// the end of a level, the upgrade reveal, the gallery) plays its effect; characters in a
// walking or running state make footsteps in game time; each level's ambience plays behind
// it and the music loop ducks while the answers wait. It reads the world (positions, the
// camera) and never writes it: sound follows exactly what the game did, and a run with sound
// plays the same frames as one without.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // trace records

#include "audio/sound_bank.h"
#include "engine/math.h"

namespace engine {
class World;
}

namespace audio {

// What the device side does: the OpenAL output, or a recorder in tests.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  struct Play {
    std::string sound;
    float gain = 1.0f;
    float pitch = 1.0f;
    bool positional = false;
    engine::Vec3 position{0.0f};  // world units, when positional
  };
  virtual void PlayEffect(const Play& play) = 0;
  // The two groups' levels; effects already sounding follow at once.
  virtual void SetEffectsGain(float gain) = 0;
  // Loop slots (music, two ambiences for crossfades): the named loop at `gain` ("" stops).
  virtual void SetLoop(int slot, const std::string& name, float gain) = 0;
  virtual void SetListener(const engine::Vec3& position, const engine::Vec3& forward, const engine::Vec3& up) = 0;
  virtual void SetPaused(bool paused) = 0;
};

// No device: every call does nothing (the game plays silently).
class SilentOutput : public SoundOutput {
 public:
  void PlayEffect(const Play&) override {}
  void SetEffectsGain(float) override {}
  void SetLoop(int, const std::string&, float) override {}
  void SetListener(const engine::Vec3&, const engine::Vec3&, const engine::Vec3&) override {}
  void SetPaused(bool) override {}
};

// The player's sound settings.
struct SoundSettings {
  bool effects = true;
  int effectsVolume = 80;  // 0 to 100
  bool music = true;
  int musicVolume = 60;
};

class GameSounds {
 public:
  static constexpr int kMusicSlot = 0;
  static constexpr int kAmbienceSlots[2] = {1, 2};

  GameSounds(const SoundBank& bank, SoundOutput& output);

  // Listens to `world`'s trace from now on (a new session's world replaces the last one).
  void Attach(engine::World& world);
  // One trace record.
  void See(engine::World& world, const nlohmann::json& record);
  // After each frame (also while nothing is stepped): footsteps by the world's game clock,
  // the listener at the camera, the levels' ramps by `realSeconds`.
  void Update(engine::World* world, float realSeconds);

  void SetSettings(const SoundSettings& settings);
  const SoundSettings& settings() const { return settings_; }
  // Paused: every sound holds where it is; nothing new starts.
  void SetPaused(bool paused);
  // Outside play (the title): the music without ambience or footsteps.
  void SetInPlay(bool inPlay);

  // What has played, in order (tests, tuning).
  struct Cue {
    std::string sound;
    std::int64_t frame = 0;
  };
  const std::vector<Cue>& cues() const { return cues_; }

 private:
  struct Walker {
    std::string path;
    Footsteps steps;
    float phase = 0.0f;
  };
  void Effect(const std::string& sound, float gain = 1.0f, float pitch = 1.0f, const engine::Vec3* at = nullptr);
  void EffectAt(engine::World& world, const std::string& sound, const std::string& objectPath, float gain = 1.0f,
                float pitch = 1.0f);
  void StartAmbience(const std::string& name);
  void ApplyLoops();

  const SoundBank& bank_;
  SoundOutput& output_;
  SoundSettings settings_;
  bool paused_ = false;
  bool inPlay_ = true;
  std::int64_t frame_ = 0;
  float meter_ = 0.0f;
  bool ducked_ = false;
  float duckLevel_ = 1.0f;  // 1: full music, bank.mix.duck: ducked
  // The two ambience slots: name and crossfade level.
  std::string ambienceName_[2];
  float ambienceLevel_[2] = {0.0f, 0.0f};
  int ambienceCurrent_ = 0;
  std::map<std::string, Walker> walkers_;
  double lastGameTime_ = -1.0;
  std::mt19937 random_{17};
  std::vector<Cue> cues_;
};

}  // namespace audio
