// Reading content/audio/ and rendering it.
#include "audio/sound_bank.h"

#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

namespace audio {

namespace {

namespace fs = std::filesystem;

// Turns the JSON files in the content directory's audio folder into a bank of rendered sounds plus
// mix settings. Open reads and checks the four files in a fixed order, because footsteps and
// ambiences refer to sounds by name, and queues the rendering as closures. Step then runs one
// closure at a time on the bank, and Take hands the bank over once the queue is used up. Bad
// recipe values travel as RecipeError up to Open, which adds the file name and returns false.
nlohmann::json ReadJson(const fs::path& dir, const std::string& name) {
  std::ifstream in(dir / name);
  if (!in) throw RecipeError{"cannot read the file"};
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::parse_error& e) {
    throw RecipeError{std::string("not valid JSON (") + e.what() + ")"};
  }
}

// An absent key gives the fallback, which callers pass as the field's present value, so the
// struct's defaults stand. Both bounds are inclusive: a `duck` of 1.0 passes, 1.01 throws.
float MixNumber(const nlohmann::json& j, const char* key, float fallback, float low, float high) {
  if (!j.contains(key)) return fallback;
  const nlohmann::json& v = j[key];
  if (!v.is_number() || v.get<float>() < low || v.get<float>() > high)
    throw RecipeError{std::string("`") + key + "`: expected a number in [" + std::to_string(low) + ", " +
                      std::to_string(high) + "]"};
  return v.get<float>();
}

}  // namespace

bool SoundBankLoader::Open(const fs::path& contentDir, std::string& error) {
  const fs::path dir = contentDir / "audio";
  auto bank = std::make_unique<SoundBank>();
  std::vector<std::function<void(SoundBank&)>> parts;
  // Declared outside the try so that the handler can still say which file was being read.
  std::string file;
  try {
    file = "sounds.json";
    const nlohmann::json sounds = ReadJson(dir, file);
    if (!sounds.contains("sounds") || !sounds["sounds"].is_object())
      throw RecipeError{"`sounds`: expected an object of sounds by name"};
    std::map<std::string, SoundRecipe> recipes;
    for (auto it = sounds["sounds"].begin(); it != sounds["sounds"].end(); ++it)
      recipes[it.key()] = ParseSound(it.value(), "sounds." + it.key());
    for (const char* name : kRequiredSounds) {
      if (!recipes.count(name)) throw RecipeError{std::string("sounds.") + name + ": missing (the game plays it)"};
    }
    // The closure owns copies, because `recipes` ends with Open and the part runs later. One
    // channel lets OpenAL place the effect in the world, which it does only for mono buffers.
    for (const auto& [name, recipe] : recipes)
      parts.push_back([name = name, recipe = recipe](SoundBank& b) { b.effects[name] = RenderSound(recipe, 1); });

    file = "mix.json";
    const nlohmann::json mix = ReadJson(dir, file);
    Mix& m = bank->mix;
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
        Footsteps f;
        f.sound = s.value("sound", "");
        if (!recipes.count(f.sound)) throw RecipeError{where + ": `sound`: no sound \"" + f.sound + "\" in sounds.json"};
        // MixNumber knows only the key, so the rethrow puts the animation state in front of its
        // message.
        try {
          f.every = MixNumber(s, "every", f.every, 0.05f, 10.0f);
          f.gain = MixNumber(s, "gain", f.gain, 0.0f, 4.0f);
          f.pitch = MixNumber(s, "pitch", f.pitch, 0.1f, 8.0f);
        } catch (const RecipeError& e) {
          throw RecipeError{where + ": " + e.message};
        }
        m.footsteps[it.key()] = f;
      }
    }

    file = "music.json";
    // The loop's longest tracks take a tenth of a second each; the whole of it, several.
    auto music = std::make_shared<MusicRender>(ParseMusic(ReadJson(dir, file), "music"));
    // The closures share one MusicRender. If parts() is 5, four closures call Step and the fifth
    // calls Take, which finishes what is left.
    for (std::size_t i = 1; i < music->parts(); ++i) parts.push_back([music](SoundBank&) { music->Step(); });
    parts.push_back([music](SoundBank& b) { b.music = music->Take(); });

    file = "ambience.json";
    const nlohmann::json ambience = ReadJson(dir, file);
    if (!ambience.contains("ambiences") || !ambience["ambiences"].is_object())
      throw RecipeError{"`ambiences`: expected an object of ambiences by name"};
    std::map<std::string, bool> ambienceNames;
    for (auto it = ambience["ambiences"].begin(); it != ambience["ambiences"].end(); ++it) {
      // The capture calls ParseAmbience now, so a bad recipe fails in Open; only the rendering
      // waits.
      parts.push_back([name = it.key(), recipe = ParseAmbience(it.value(), "ambiences." + it.key(), recipes)](
                          SoundBank& b) { b.ambience[name] = RenderAmbience(recipe); });
      ambienceNames[it.key()] = true;
    }
    if (ambience.contains("levels")) {
      const nlohmann::json& levels = ambience["levels"];
      if (!levels.is_object()) throw RecipeError{"`levels`: expected an object: level name to ambience"};
      for (auto it = levels.begin(); it != levels.end(); ++it) {
        const std::string name = it.value().is_string() ? it.value().get<std::string>() : std::string();
        // The names come from their own map because the bank's `ambience` stays empty until the
        // parts run.
        if (!ambienceNames.count(name))
          throw RecipeError{"levels." + it.key() + ": no ambience \"" + name + "\" in `ambiences`"};
        m.levelAmbience[it.key()] = name;
      }
    }
  } catch (const RecipeError& e) {
    error = "content: audio/" + file + ": " + e.message;
    return false;
  }
  // The members change only here, after the last check, so a failed Open leaves the loader as it
  // was.
  bank_ = std::move(bank);
  parts_ = std::move(parts);
  next_ = 0;
  return true;
}

// False can come from a call that did render: with three parts the calls return true, true, false.
bool SoundBankLoader::Step() {
  if (!bank_ || next_ >= parts_.size()) return false;
  parts_[next_](*bank_);
  // A rendered part's recipe is not needed again.
  parts_[next_] = nullptr;
  ++next_;
  return next_ < parts_.size();
}

// Moving the bank out leaves `bank_` null, so done() turns false and a second Take returns
// nullptr.
std::unique_ptr<SoundBank> SoundBankLoader::Take() {
  if (!done()) return nullptr;
  parts_.clear();
  next_ = 0;
  return std::move(bank_);
}

std::unique_ptr<SoundBank> SoundBank::Load(const fs::path& contentDir, std::string& error) {
  SoundBankLoader loader;
  if (!loader.Open(contentDir, error)) return nullptr;
  // The last part is already rendered when Step returns false, so Take finds the bank done.
  while (loader.Step()) {
  }
  return loader.Take();
}

}  // namespace audio
