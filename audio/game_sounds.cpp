// Trace records to sounds.
#include "audio/game_sounds.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/camera.h"
#include "engine/scene_object.h"
#include "engine/world.h"

namespace audio {

namespace {

// The part before the first '/' names a root object and the rest is searched for below it:
// "Street/Car/Door" looks for "Car/Door" under the root "Street". Returns nullptr when either is
// missing.
engine::SceneObject* FindByPath(engine::World& world, std::string_view path) {
  const std::size_t slash = path.find('/');
  engine::SceneObject* root = world.FindRoot(std::string(path.substr(0, slash)));
  if (!root || slash == std::string_view::npos) return root;
  return root->Find(path.substr(slash + 1));
}

// Turns a switch and a 0 to 100 setting into a gain: 60 gives 0.6, 130 is clamped to 1, and off
// gives 0 whatever the number.
float Volume(bool on, int volume) { return on ? std::clamp(volume, 0, 100) / 100.0f : 0.0f; }

// Moves `value` toward `target` by at most `step`.
float Toward(float value, float target, float step) {
  if (value < target) return std::min(target, value + step);
  return std::max(target, value - step);
}

}  // namespace

GameSounds::GameSounds(const SoundBank& bank, SoundOutput& output) : bank_(bank), output_(output) {
  SetSettings(settings_);
}

// The listener keeps raw pointers to this object and to the world, and nothing here removes it, so
// both must outlive the records that the world's trace sends.
void GameSounds::Attach(engine::World& world) {
  engine::World* w = &world;
  world.trace().AddListener([this, w](const nlohmann::json& record) { See(*w, record); });
  walkers_.clear();
  // A negative time means none has been seen yet, so the next Update counts a step of 0 and not
  // the clock's whole reading.
  lastGameTime_ = -1.0;
  meter_ = 0.0f;
  ducked_ = false;
}

void GameSounds::Effect(const std::string& sound, float gain, float pitch, const engine::Vec3* at) {
  // Sounds the bank lacks are skipped without an error, which lets See build names such as "emoji"
  // plus a kind freely. Skipped sounds leave no cue either.
  if (paused_ || !bank_.effects.count(sound)) return;
  SoundOutput::Play play{sound, gain, pitch, at != nullptr, at ? *at : engine::Vec3(0.0f)};
  output_.PlayEffect(play);
  cues_.push_back({sound, frame_});
}

void GameSounds::EffectAt(engine::World& world, const std::string& sound, const std::string& objectPath, float gain,
                          float pitch) {
  const engine::SceneObject* object = FindByPath(world, objectPath);
  if (!object) {
    Effect(sound, gain, pitch);
    return;
  }
  const engine::Vec3 at = object->position();
  Effect(sound, gain, pitch, &at);
}

void GameSounds::See(engine::World& world, const nlohmann::json& record) {
  // Stored before anything plays, so that the cues this record causes carry its frame.
  frame_ = record.value("frame", std::int64_t{0});
  const std::string type = record.value("type", "");
  if (type == "scene") {
    // A new load starts from the authored state: no one walks, the meter is back at 0.
    walkers_.clear();
    meter_ = 0.0f;
    ducked_ = false;
    lastGameTime_ = -1.0;
    // An empty name switches to an empty slot, so the old ambience fades out in Update instead of
    // being cut.
    StartAmbience("");
  } else if (type == "tap") {
    if (record.contains("accepted")) {
      if (record.value("accepted", false)) {
        Effect("answer");
        ducked_ = false;
      }
    } else if (record.contains("button") && record["button"].is_string()) {
      Effect("tap");
    }
  } else if (type == "choices") {
    ducked_ = true;
  } else if (type == "meter") {
    const float value = record.value("value", 0.0f);
    // Compared with the previous record's value, so meter_ may only change afterwards. From 0.2 to
    // -0.1 plays "meterDown"; an unchanged value counts as up.
    Effect(value >= meter_ ? "meterUp" : "meterDown");
    meter_ = value;
  } else if (type == "anim") {
    const std::string op = record.value("op", "");
    const std::string name = record.value("name", "");
    const std::string path = record.value("object", "");
    if (record.value("unknown", false)) return;
    if (op == "trigger" && name == "big") {
      Effect(meter_ > 0.0f ? "meterBigGood" : "meterBigBad");
    } else if (op == "play" && name == "print") {
      Effect("stamp");
    } else if (op == "play" || op == "enter") {
      const auto steps = bank_.mix.footsteps.find(name);
      // A state without an entry in the footsteps table ends the object's walk.
      if (steps == bank_.mix.footsteps.end()) {
        walkers_.erase(path);
      } else {
        Walker& w = walkers_[path];
        // An empty path marks an entry that operator[] has just made. Entering the same gait again
        // keeps its phase, so the rhythm doesn't restart.
        if (w.path.empty() || w.steps.sound != steps->second.sound || w.steps.every != steps->second.every) {
          // The first step lands half a stride in.
          w.path = path;
          w.steps = steps->second;
          w.phase = w.steps.every * 0.5f;
        }
      }
    }
  } else if (type == "emoji") {
    const std::string emoji = record.value("emoji", "");
    EffectAt(world, "emoji" + emoji, record.value("object", ""));
  } else if (type == "fade") {
    const std::string kind = record.value("kind", "");
    if (kind == "fading") Effect("fadeFull");
    if (kind == "fadingIn") Effect("fadeToBlack");
    if (kind == "fadingOut") Effect("fadeFromBlack");
  } else if (type == "stage") {
    if (record.value("id", 0) >= 3) Effect("levelEnd");
  } else if (type == "upgrade") {
    const std::string op = record.value("op", "");
    if (op == "show") Effect(record.value("good", false) ? "revealGood" : "revealBad");
    // The bad take lands lower and duller than the good one's sparkle.
    if (op == "take") Effect(record.value("good", false) ? "takeUpgrade" : "takeUpgradeBad");
  } else if (type == "gallery") {
    const std::string op = record.value("op", "");
    if (op == "unlock" || op == "end") Effect("unlock");
  } else if (type == "level_event") {
    const std::string level = record.value("level", "");
    const std::string byEvent = level + "#" + std::to_string(record.value("event", 0));
    const auto& table = bank_.mix.levelAmbience;
    // The entry for one event wins over the level's own: event 2 of "park" tries "park#2", then
    // "park". With neither, the current ambience goes on.
    if (auto found = table.find(byEvent); found != table.end()) {
      StartAmbience(found->second);
    } else if (auto byLevel = table.find(level); byLevel != table.end()) {
      StartAmbience(byLevel->second);
    }
  }
}

void GameSounds::StartAmbience(const std::string& name) {
  if (ambienceName_[ambienceCurrent_] == name) return;
  // The new ambience comes in on the other slot while the current one fades out.
  ambienceCurrent_ = 1 - ambienceCurrent_;
  ambienceName_[ambienceCurrent_] = name;
  // At level 0 ApplyLoops sends this slot an empty name, so the new loop starts only when Update
  // first raises the level.
  ambienceLevel_[ambienceCurrent_] = 0.0f;
  ApplyLoops();
}

void GameSounds::Update(engine::World* world, float realSeconds) {
  if (paused_) return;
  // After a long hitch the fades advance by half a second at most.
  realSeconds = std::clamp(realSeconds, 0.0f, 0.5f);
  if (world && inPlay_) {
    // Footsteps run on the game clock: they stop while time is frozen, as the walkers do.
    const double now = world->clock().scaledTime();
    const float step = lastGameTime_ < 0.0 ? 0.0f : static_cast<float>(now - lastGameTime_);
    lastGameTime_ = now;
    for (auto it = walkers_.begin(); it != walkers_.end();) {
      Walker& w = it->second;
      w.phase += step;
      if (w.phase >= w.steps.every) {
        // Keeps the remainder so the stride stays even: with a stride of 0.5, a phase of 0.55
        // becomes 0.05. A step spanning several strides still makes one sound.
        w.phase = std::fmod(w.phase, w.steps.every);
        const engine::SceneObject* object = FindByPath(*world, w.path);
        if (!object) {
          // erase returns the next walker, so the increment below must be skipped.
          it = walkers_.erase(it);
          continue;
        }
        const float jitter = bank_.mix.stepJitter;
        const float pitch = w.steps.pitch * (1.0f + std::uniform_real_distribution<float>(-jitter, jitter)(random_));
        const engine::Vec3 at = object->position();
        Effect(w.steps.sound, w.steps.gain, pitch, &at);
      }
      ++it;
    }
    if (const engine::Camera* camera = world->MainCamera()) {
      const engine::SceneObject& eye = camera->object();
      output_.SetListener(eye.position(), eye.forward(), eye.up());
    }
  }
  // The share of a full fade that this frame covers: 0.02 s of a 2 s fade is 0.01. A fade time of
  // zero completes at once.
  const float fade = bank_.mix.ambienceFade > 0.0f ? realSeconds / bank_.mix.ambienceFade : 1.0f;
  for (int i = 0; i < 2; ++i) {
    const bool current = i == ambienceCurrent_ && inPlay_ && !ambienceName_[i].empty();
    ambienceLevel_[i] = Toward(ambienceLevel_[i], current ? 1.0f : 0.0f, fade);
    // The name has to last until the fade ends, because ApplyLoops still plays it. Clearing it
    // then lets StartAmbience accept the same name again.
    if (!current && ambienceLevel_[i] <= 0.0f) ambienceName_[i].clear();
  }
  const float duckTarget = ducked_ && inPlay_ ? bank_.mix.duck : 1.0f;
  const float duckStep = bank_.mix.duckSeconds > 0.0f ? realSeconds / bank_.mix.duckSeconds : 1.0f;
  // Scaled by the distance between full and ducked, so the whole ramp lasts duckSeconds: with duck
  // at 0.4, the level covers 0.6 in that time.
  duckLevel_ = Toward(duckLevel_, duckTarget, duckStep * (1.0f - bank_.mix.duck));
  ApplyLoops();
}

void GameSounds::ApplyLoops() {
  const float music = Volume(settings_.music, settings_.musicVolume) * bank_.mix.musicLevel * duckLevel_;
  output_.SetLoop(kMusicSlot, music > 0.0f ? "music" : "", music);
  const float effects = Volume(settings_.effects, settings_.effectsVolume);
  for (int i = 0; i < 2; ++i) {
    const float level = effects * bank_.mix.ambienceLevel * ambienceLevel_[i];
    output_.SetLoop(kAmbienceSlots[i], level > 0.0f ? ambienceName_[i] : "", level);
  }
}

void GameSounds::SetSettings(const SoundSettings& settings) {
  settings_ = settings;
  output_.SetEffectsGain(Volume(settings_.effects, settings_.effectsVolume) * bank_.mix.effectsLevel);
  // Sent from here as well because Update returns early while paused, and a changed volume would
  // otherwise wait until play resumes.
  ApplyLoops();
}

void GameSounds::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  output_.SetPaused(paused);
}

void GameSounds::SetInPlay(bool inPlay) {
  inPlay_ = inPlay;
  // The ambience isn't stopped here: Update sees inPlay_ and fades it out.
  if (!inPlay) {
    walkers_.clear();
    ducked_ = false;
  }
}

}  // namespace audio
