// The sound bank: every sound of the game rendered from content/audio/ at start-up, and the
// authored mix (which ambience a level plays, which animation states make footsteps, levels).
//   sounds.json    the effects, by name (each one a synth recipe)
//   music.json     the music loop (instruments and notes)
//   ambience.json  the ambience loops, by name, and which level (and event) plays which
//   mix.json       footsteps, the ducking under the choice, group levels
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/synth.h"

namespace audio {

// The effects the game's moments play; sounds.json must have each.
inline constexpr const char* kRequiredSounds[] = {
    "tap",       "answer",     "meterUp",     "meterDown",   "meterBigGood",  "meterBigBad", "emojiHappy",
    "emojiAngry", "emojiSad",  "fadeFull",    "fadeToBlack", "fadeFromBlack", "levelEnd",    "revealGood",
    "revealBad", "takeUpgrade", "takeUpgradeBad", "stamp", "unlock"};

struct Footsteps {
  std::string sound;   // an effect of sounds.json
  float every = 0.5f;  // seconds of game time between two steps
  float gain = 1.0f;
  float pitch = 1.0f;
};

struct Mix {
  std::map<std::string, Footsteps> footsteps;  // by animation state name
  float duck = 0.35f;          // the music's level while the answers wait
  float duckSeconds = 0.4f;    // how fast it ducks and comes back
  float musicLevel = 0.5f;     // the groups' levels at full volume
  float ambienceLevel = 0.6f;
  float effectsLevel = 1.0f;
  float ambienceFade = 2.0f;   // seconds of the crossfade between two ambiences
  float stepJitter = 0.08f;    // random pitch spread of footsteps
  // Ambience by level object name ("Level2"), or by level and event ("Level2#1").
  std::map<std::string, std::string> levelAmbience;
};

// Every recipe of content/audio/, read and checked, nothing rendered yet.
struct SoundRecipes {
  std::map<std::string, SoundRecipe> sounds;
  MusicRecipe music;
  std::map<std::string, AmbienceRecipe> ambiences;  // by name
  Mix mix;
  RenderCost cost;  // of the whole bank (effects mono; music and ambiences stereo)
};

// Reads content/audio/ as the content loader reads its files (regular files inside the
// content folder; numbers beyond any type and deep nesting refused) and checks every recipe
// and the bank's limits (limits:: in synth.h) without rendering: cheap enough for the
// start-up check. False with a one-line message ("content: audio/sounds.json: sounds.tap:
// voices[0]: `wave`: ...") on bad content.
bool ReadSoundRecipes(const std::filesystem::path& contentDir, SoundRecipes& recipes, std::string& error);

struct SoundBank {
  std::map<std::string, Pcm> effects;   // mono
  Pcm music;                            // stereo loop
  std::map<std::string, Pcm> ambience;  // stereo loops
  Mix mix;

  // Reads and renders content/audio/. nullptr with a one-line message ("content:
  // audio/sounds.json: sounds.tap: voices[0]: `wave`: ...") on bad content.
  static std::unique_ptr<SoundBank> Load(const std::filesystem::path& contentDir, std::string& error);
};

// The bank rendered a part at a time, for a frontend that keeps drawing meanwhile (the browser
// page renders behind its title screen, a few parts a frame). Every recipe is read and checked
// at Open, so bad content fails there, before anything is rendered; the bank it makes is the
// one SoundBank::Load makes.
class SoundBankLoader {
 public:
  // Reads content/audio/. False with Load's one-line message on bad content.
  bool Open(const std::filesystem::path& contentDir, std::string& error);
  // Renders the next slice of the next part (a few thousand frames of one voice or of a reverb,
  // of one effect, the music or one ambience); false once none is left to render, after the
  // last one.
  bool Step();
  bool done() const { return bank_ && next_ >= parts_.size(); }
  // Parts (effects, the music, ambiences) rendered and in all (for progress).
  std::size_t rendered() const { return next_; }
  std::size_t parts() const { return parts_.size(); }
  // The finished bank (nullptr before it is done).
  std::unique_ptr<SoundBank> Take();

 private:
  struct Part {
    SlicedRender render;
    std::function<void(SoundBank&, Pcm)> store;
  };
  std::unique_ptr<SoundBank> bank_;
  std::vector<Part> parts_;
  std::size_t next_ = 0;
};

}  // namespace audio
