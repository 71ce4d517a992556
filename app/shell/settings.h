// The player's settings, kept in the preferences store under the game's own settings keys
// (never the progress keys): sound effects and music on or off with their volumes, vibration
// on taps, and the subtitles. A missing key reads as the default; values out of range are
// clamped.
#pragma once

#include <string>

namespace engine {
class Prefs;
}

namespace crossroads {

struct Settings {
  static constexpr const char* kEffectsKey = "sfxOn";
  static constexpr const char* kEffectsVolumeKey = "sfxVolume";
  static constexpr const char* kMusicKey = "musicOn";
  static constexpr const char* kMusicVolumeKey = "musicVolume";
  static constexpr const char* kVibrationKey = "vibrationOn";
  static constexpr const char* kSubtitlesKey = "subtitlesOn";
  static constexpr int kVolumeStep = 10;

  bool effects = true;
  int effectsVolume = 80;  // 0 to 100
  bool music = true;
  int musicVolume = 60;
  bool vibration = true;
  bool subtitles = true;  // the setup and outcome lines in play (the banner names the event either way)

  static Settings Read(const engine::Prefs& prefs);
  // Writes the keys whose value differs from `before` (every key when `before` is null).
  void Write(engine::Prefs& prefs, const Settings* before = nullptr) const;
  bool operator==(const Settings&) const = default;
};

// The settings keys, for telling them from progress keys.
bool IsSettingsKey(const std::string& key);

}  // namespace crossroads
