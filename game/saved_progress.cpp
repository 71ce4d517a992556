#include "game/saved_progress.h"

#include <algorithm>
#include <limits>

#include "engine/log.h"
#include "engine/prefs.h"

namespace crossroads::saved {

std::string VerdictKey(int characterId) { return "chGood" + std::to_string(characterId); }

std::string UpgradeKey(int characterLevel) { return "upg" + std::to_string(characterLevel); }

std::int32_t ReadLevel(const engine::Prefs& prefs) {
  const std::int32_t level = prefs.GetInt(kLevelKey);
  if (level < 0) {
    engine::Log::Warning("save", "stored level " + std::to_string(level) +
                                     " is negative (the game never writes one); playing the first level");
    return 0;
  }
  return level;
}

std::int32_t BookVerdict(engine::Prefs& prefs, int characterId, bool good) {
  const std::string key = VerdictKey(characterId);
  const std::int64_t tally = std::int64_t{prefs.GetInt(key)} + (good ? 1 : -1);
  // A tally only leaves [-5, 5] through replays; saturate rather than wrap at the 32-bit ends.
  const auto clamped = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(tally, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  prefs.SetInt(key, clamped);
  return clamped;
}

}  // namespace crossroads::saved
