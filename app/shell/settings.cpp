// Settings in the preferences store.
#include "app/shell/settings.h"

#include <algorithm>

#include "engine/prefs.h"

namespace crossroads {

namespace {

// The fallback answers only for a missing key, so a stored 0 stays off even where the default is
// on. Any other stored number reads as on.
bool ReadFlag(const engine::Prefs& prefs, const char* key, bool fallback) {
  return prefs.HasKey(key) ? prefs.GetInt(key) != 0 : fallback;
}

// A stored 250 reads as 100 and a stored -5 as 0. The fallback is returned as given, without
// clamping.
int ReadVolume(const engine::Prefs& prefs, const char* key, int fallback) {
  return prefs.HasKey(key) ? std::clamp(prefs.GetInt(key), 0, 100) : fallback;
}

}  // namespace

Settings Settings::Read(const engine::Prefs& prefs) {
  const Settings defaults;
  Settings s;
  s.effects = ReadFlag(prefs, kEffectsKey, defaults.effects);
  s.effectsVolume = ReadVolume(prefs, kEffectsVolumeKey, defaults.effectsVolume);
  s.music = ReadFlag(prefs, kMusicKey, defaults.music);
  s.musicVolume = ReadVolume(prefs, kMusicVolumeKey, defaults.musicVolume);
  s.vibration = ReadFlag(prefs, kVibrationKey, defaults.vibration);
  s.subtitles = ReadFlag(prefs, kSubtitlesKey, defaults.subtitles);
  return s;
}

void Settings::Write(engine::Prefs& prefs, const Settings* before) const {
  // `old` counts only when `before` is given; with null the first test passes and every key is
  // written, whatever the defaults say.
  auto put = [&](const char* key, int value, int old) {
    if (!before || value != old) prefs.SetInt(key, value);
  };
  const Settings none;
  // The defaults merely give the reference something to bind to when `before` is null.
  const Settings& b = before ? *before : none;
  put(kEffectsKey, effects ? 1 : 0, b.effects ? 1 : 0);
  put(kEffectsVolumeKey, std::clamp(effectsVolume, 0, 100), b.effectsVolume);
  put(kMusicKey, music ? 1 : 0, b.music ? 1 : 0);
  put(kMusicVolumeKey, std::clamp(musicVolume, 0, 100), b.musicVolume);
  put(kVibrationKey, vibration ? 1 : 0, b.vibration ? 1 : 0);
  put(kSubtitlesKey, subtitles ? 1 : 0, b.subtitles ? 1 : 0);
}

// Compares the text exactly, case included. A key added to Read and Write must be added to this
// list too.
bool IsSettingsKey(const std::string& key) {
  for (const char* k : {Settings::kEffectsKey, Settings::kEffectsVolumeKey, Settings::kMusicKey,
                        Settings::kMusicVolumeKey, Settings::kVibrationKey, Settings::kSubtitlesKey}) {
    if (key == k) return true;
  }
  return false;
}

}  // namespace crossroads
