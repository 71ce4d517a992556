// Saved progress: the keys of the preferences store that carry the game from one level to the
// next. "level" is the 0-based number of the level to play; "chGood" + character number is
// that character's verdict tally; "upg0".."upg3" are the upgrade slots of the current
// character (1 good, anything else bad). Numbers are plain decimal: no sign, no leading zero.
#pragma once

#include <cstdint>
#include <string>

namespace engine {
class Prefs;
}

namespace crossroads::saved {

inline constexpr const char* kLevelKey = "level";
inline constexpr int kLevelsPerCharacter = 5;
inline constexpr int kUpgradeSlots = 4;

// "chGood" followed by the character number.
std::string VerdictKey(int characterId);
// "upg" followed by the character level (0 to 3).
std::string UpgradeKey(int characterLevel);

// The stored level number. A value the game never writes (negative) plays the first level.
std::int32_t ReadLevel(const engine::Prefs& prefs);
// Adds +1 (good) or -1 (bad) to the character's tally; returns the new tally.
std::int32_t BookVerdict(engine::Prefs& prefs, int characterId, bool good);

}  // namespace crossroads::saved
