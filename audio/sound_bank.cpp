// Reading content/audio/ and rendering it.
#include "audio/sound_bank.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace audio {

namespace {

namespace fs = std::filesystem;

nlohmann::json ReadJson(const fs::path& dir, const std::string& name) {
  std::ifstream in(dir / name);
  if (!in) throw RecipeError{"cannot read the file"};
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::parse_error& e) {
    throw RecipeError{std::string("not valid JSON (") + e.what() + ")"};
  }
}

float MixNumber(const nlohmann::json& j, const char* key, float fallback, float low, float high) {
  if (!j.contains(key)) return fallback;
  const nlohmann::json& v = j[key];
  if (!v.is_number() || v.get<float>() < low || v.get<float>() > high)
    throw RecipeError{std::string("`") + key + "`: expected a number in [" + std::to_string(low) + ", " +
                      std::to_string(high) + "]"};
  return v.get<float>();
}

}  // namespace

std::unique_ptr<SoundBank> SoundBank::Load(const fs::path& contentDir, std::string& error) {
  const fs::path dir = contentDir / "audio";
  auto bank = std::make_unique<SoundBank>();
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
    for (const auto& [name, recipe] : recipes) bank->effects[name] = RenderSound(recipe, 1);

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
        if (!bank->effects.count(f.sound)) throw RecipeError{where + ": `sound`: no sound \"" + f.sound + "\" in sounds.json"};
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
    bank->music = RenderMusic(ParseMusic(ReadJson(dir, file), "music"));

    file = "ambience.json";
    const nlohmann::json ambience = ReadJson(dir, file);
    if (!ambience.contains("ambiences") || !ambience["ambiences"].is_object())
      throw RecipeError{"`ambiences`: expected an object of ambiences by name"};
    for (auto it = ambience["ambiences"].begin(); it != ambience["ambiences"].end(); ++it)
      bank->ambience[it.key()] = RenderAmbience(ParseAmbience(it.value(), "ambiences." + it.key(), recipes));
    if (ambience.contains("levels")) {
      const nlohmann::json& levels = ambience["levels"];
      if (!levels.is_object()) throw RecipeError{"`levels`: expected an object: level name to ambience"};
      for (auto it = levels.begin(); it != levels.end(); ++it) {
        const std::string name = it.value().is_string() ? it.value().get<std::string>() : std::string();
        if (!bank->ambience.count(name))
          throw RecipeError{"levels." + it.key() + ": no ambience \"" + name + "\" in `ambiences`"};
        m.levelAmbience[it.key()] = name;
      }
    }
  } catch (const RecipeError& e) {
    error = "content: audio/" + file + ": " + e.message;
    return nullptr;
  }
  return bank;
}

}  // namespace audio
