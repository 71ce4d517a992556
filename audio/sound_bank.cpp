// Reading content/audio/ and rendering it.
#include "audio/sound_bank.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/content.h"  // the content JSON reader, with its limits and messages

namespace audio {

namespace {

namespace fs = std::filesystem;

// Turns the JSON under audio/ into checked recipes, and those into a bank of rendered sounds.
// ReadSoundRecipes reads sounds.json first, because footsteps and ambiences refer to its names,
// and adds each recipe's cost to one running total; faults travel as exceptions and become a
// one-line message there. SoundBankLoader::Open then pairs each recipe's sliced render with a
// function that stores the result. Step works on one such part at a time, and Take gives the bank
// away once the parts are done. SoundBank::Load is those three calls in a row.
nlohmann::json ReadJson(const fs::path& contentDir, const std::string& file) {
  if (auto problem = engine::ContentFileProblem(contentDir, file))
    throw RecipeError{*problem == "no such file" ? "cannot read the file" : *problem};
  std::ifstream in(contentDir / file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A failed open leaves `in` in a failed state, so this one test after the copy catches it before
  // the text is parsed.
  if (!in) throw RecipeError{"cannot read the file"};
  // Its message starts with the file, as a template's does.
  return engine::ParseContentJson(text.str(), file);
}

// A field of mix.json (`where` empty for the file's own) or its fallback when it is not there.
float MixNumber(const nlohmann::json& j, const char* key, float fallback, float low, float high, const std::string& where = {}) {
  const auto found = j.find(key);
  // The fallback is returned unchecked. A key that is present with a wrong type or range throws
  // instead of falling back.
  return found == j.end() ? fallback : ReadNumber(*found, where, key, low, high);
}

// Adds one recipe's cost to the bank's, refusing the one that takes it past the bank's limits.
void Count(RenderCost& bank, const RenderCost& cost, const std::string& where) {
  // Added first and compared after, so a total exactly at a limit passes and `where` names the
  // recipe that crossed it.
  bank += cost;
  if (bank.channelSeconds > limits::kBankChannelSeconds)
    throw RecipeError{where + ": brings the sound bank to " + std::to_string(std::lround(bank.channelSeconds)) +
                      " s of sound (a stereo second counts twice); the bank holds at most " +
                      std::to_string(std::lround(limits::kBankChannelSeconds)) + " s"};
  if (bank.work > limits::kBankWork)
    throw RecipeError{where + ": brings the sound bank to " + std::to_string(std::lround(bank.work)) +
                      " s of voices to render; the bank renders at most " + std::to_string(std::lround(limits::kBankWork)) +
                      " s"};
}

}  // namespace

bool ReadSoundRecipes(const fs::path& contentDir, SoundRecipes& out, std::string& error) {
  SoundRecipes r;
  // Declared outside the try so that the handlers can say which file was being read.
  std::string file;
  try {
    file = "audio/sounds.json";
    const nlohmann::json sounds = ReadJson(contentDir, file);
    if (!sounds.is_object() || !sounds.contains("sounds") || !sounds["sounds"].is_object())
      throw RecipeError{"`sounds`: expected an object of sounds by name"};
    if (sounds["sounds"].size() > limits::kSounds)
      throw RecipeError{"`sounds`: " + std::to_string(sounds["sounds"].size()) + " sounds; the bank has at most " +
                        std::to_string(limits::kSounds)};
    for (auto it = sounds["sounds"].begin(); it != sounds["sounds"].end(); ++it) {
      const std::string where = "sounds." + it.key();
      const SoundRecipe& recipe = r.sounds[it.key()] = ParseSound(it.value(), where);
      // One channel, as SoundBankLoader::Open renders the effects; the two must agree or the limit
      // measures something else.
      Count(r.cost, CostOf(recipe, 1), where);
    }
    for (const char* name : kRequiredSounds) {
      if (!r.sounds.count(name)) throw RecipeError{std::string("sounds.") + name + ": missing (the game plays it)"};
    }

    file = "audio/mix.json";
    const nlohmann::json mix = ReadJson(contentDir, file);
    if (!mix.is_object()) throw RecipeError{"expected an object of the mix's settings"};
    Mix& m = r.mix;
    // Each field is its own fallback, so a setting left out of mix.json keeps the default in Mix.
    m.duck = MixNumber(mix, "duck", m.duck, 0.0f, 1.0f);
    m.duckSeconds = MixNumber(mix, "duckSeconds", m.duckSeconds, 0.0f, 10.0f);
    m.musicLevel = MixNumber(mix, "musicLevel", m.musicLevel, 0.0f, 1.0f);
    m.ambienceLevel = MixNumber(mix, "ambienceLevel", m.ambienceLevel, 0.0f, 1.0f);
    m.effectsLevel = MixNumber(mix, "effectsLevel", m.effectsLevel, 0.0f, 1.0f);
    m.ambienceFade = MixNumber(mix, "ambienceFade", m.ambienceFade, 0.0f, 30.0f);
    m.stepJitter = MixNumber(mix, "stepJitter", m.stepJitter, 0.0f, 0.5f);
    if (mix.contains("footsteps")) {
      const nlohmann::json& steps = mix["footsteps"];
      if (!steps.is_object()) throw RecipeError{"`footsteps`: expected an object by animation state"};
      for (auto it = steps.begin(); it != steps.end(); ++it) {
        const std::string where = "footsteps." + it.key();
        const nlohmann::json& s = it.value();
        if (!s.is_object()) throw RecipeError{where + ": expected an object with a `sound`"};
        Footsteps f;
        const auto sound = s.find("sound");
        if (sound == s.end() || !sound->is_string())
          throw RecipeError{where + ": `sound`: expected the name of a sound of sounds.json"};
        f.sound = sound->get<std::string>();
        // Needs r.sounds filled, which is why sounds.json is read before mix.json.
        if (!r.sounds.count(f.sound)) throw RecipeError{where + ": `sound`: no sound \"" + f.sound + "\" in sounds.json"};
        f.every = MixNumber(s, "every", f.every, 0.05f, 10.0f, where);
        f.gain = MixNumber(s, "gain", f.gain, 0.0f, 4.0f, where);
        f.pitch = MixNumber(s, "pitch", f.pitch, 0.1f, 8.0f, where);
        m.footsteps[it.key()] = f;
      }
    }

    file = "audio/music.json";
    r.music = ParseMusic(ReadJson(contentDir, file), "music");
    Count(r.cost, CostOf(r.music), "music");

    file = "audio/ambience.json";
    const nlohmann::json ambience = ReadJson(contentDir, file);
    if (!ambience.is_object() || !ambience.contains("ambiences") || !ambience["ambiences"].is_object())
      throw RecipeError{"`ambiences`: expected an object of ambiences by name"};
    if (ambience["ambiences"].size() > limits::kAmbiences)
      throw RecipeError{"`ambiences`: " + std::to_string(ambience["ambiences"].size()) + " ambiences; the bank has at most " +
                        std::to_string(limits::kAmbiences)};
    for (auto it = ambience["ambiences"].begin(); it != ambience["ambiences"].end(); ++it) {
      const std::string where = "ambiences." + it.key();
      // The effects are passed in because a scatter may name one of them instead of spelling out
      // its own sound.
      const AmbienceRecipe& recipe = r.ambiences[it.key()] = ParseAmbience(it.value(), where, r.sounds);
      Count(r.cost, CostOf(recipe), where);
    }
    if (ambience.contains("levels")) {
      const nlohmann::json& levels = ambience["levels"];
      if (!levels.is_object()) throw RecipeError{"`levels`: expected an object: level name to ambience"};
      for (auto it = levels.begin(); it != levels.end(); ++it) {
        const std::string name = it.value().is_string() ? it.value().get<std::string>() : std::string();
        // Checks the ambience's name alone; the level's name on the left is taken as written.
        if (!r.ambiences.count(name))
          throw RecipeError{"levels." + it.key() + ": no ambience \"" + name + "\" in `ambiences`"};
        m.levelAmbience[it.key()] = name;
      }
    }
  } catch (const RecipeError& e) {
    error = "content: " + file + ": " + e.message;
    return false;
  } catch (const engine::ContentError& e) {
    // A ContentError's text already starts with the file, so `file` is not added here as it is for
    // the other two.
    error = std::string("content: ") + e.what();
    return false;
  } catch (const nlohmann::json::exception& e) {
    // A value of a shape no reader above expected; the readers name every fault they know.
    error = "content: " + file + ": " + e.what();
    return false;
  }
  // Reached on success alone: after any failure `out` still holds what it held before the call.
  out = std::move(r);
  return true;
}

// Builds the bank and its parts in locals and assigns the members last, so a failed Open leaves
// the loader as it was. The parts run in this order: effects, music, ambiences. Each store
// function copies its name, since `recipes` is gone when it runs.
bool SoundBankLoader::Open(const fs::path& contentDir, std::string& error) {
  SoundRecipes recipes;
  if (!ReadSoundRecipes(contentDir, recipes, error)) return false;
  auto bank = std::make_unique<SoundBank>();
  bank->mix = std::move(recipes.mix);
  std::vector<Part> parts;
  for (auto& [name, recipe] : recipes.sounds)
    parts.push_back({SliceSound(std::move(recipe), 1), [name = name](SoundBank& b, Pcm pcm) { b.effects[name] = std::move(pcm); }});
  parts.push_back({SliceMusic(std::move(recipes.music)), [](SoundBank& b, Pcm pcm) { b.music = std::move(pcm); }});
  for (auto& [name, recipe] : recipes.ambiences)
    parts.push_back({SliceAmbience(std::move(recipe)), [name = name](SoundBank& b, Pcm pcm) { b.ambience[name] = std::move(pcm); }});
  bank_ = std::move(bank);
  parts_ = std::move(parts);
  next_ = 0;
  return true;
}

bool SoundBankLoader::Step() {
  if (!bank_ || next_ >= parts_.size()) return false;
  Part& part = parts_[next_];
  // True while the current part has slices left. Once it is false, the Take below has nothing more
  // to render and just hands over the samples.
  if (part.render.Step()) return true;
  part.store(*bank_, part.render.Take());
  // A rendered part's recipe is not needed again.
  part.store = nullptr;
  ++next_;
  // The call that stores the last part returns false at once, and done() is true from then on.
  return next_ < parts_.size();
}

// Moving bank_ out leaves it null, so done() turns false and a second Take returns nullptr until
// the next Open.
std::unique_ptr<SoundBank> SoundBankLoader::Take() {
  if (!done()) return nullptr;
  parts_.clear();
  next_ = 0;
  return std::move(bank_);
}

std::unique_ptr<SoundBank> SoundBank::Load(const fs::path& contentDir, std::string& error) {
  SoundBankLoader loader;
  if (!loader.Open(contentDir, error)) return nullptr;
  // Step does the work in the condition. It ends with every part stored, so Take has a bank to
  // return.
  while (loader.Step()) {
  }
  return loader.Take();
}

}  // namespace audio
