// Saved progress: the keys of the preferences store that carry the game from one level to the
// next. Every value is a 32-bit integer and a missing key reads 0, so a save of an earlier
// version plays on, and a save written now loads in an earlier version.
//   "level"            the 0-based number of the level to play (0 to kLastLevel);
//   "chGood" + c       character c's verdict tally: +1 for each of its booked levels that ended
//                      good, -1 for each that ended bad; always within [-5, 5];
//   "chBooked" + c     which of character c's five levels are booked: bit L (1 << L) once its
//                      character level L is booked, bit 5 + L (1 << (5 + L)) while that booked
//                      play was good; other bits are kept as they are;
//   "upg0".."upg3"     the upgrade slots of the current character (1 good, anything else bad).
// Numbers in keys are plain decimal: no sign, no leading zero.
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
// The story's characters; the last one's gallery ends it.
inline constexpr int kCharacters = 4;
inline constexpr int kLastLevel = kCharacters * kLevelsPerCharacter - 1;

// The numbered keys: a prefix followed by a number, as VerdictKey, BookedKey and UpgradeKey
// write them.
inline constexpr const char* kVerdictPrefix = "chGood";
inline constexpr const char* kBookedPrefix = "chBooked";
inline constexpr const char* kUpgradePrefix = "upg";

// "chGood" followed by the character number.
std::string VerdictKey(int characterId);
// "chBooked" followed by the character number.
std::string BookedKey(int characterId);
// "upg" followed by the character level (0 to 3).
std::string UpgradeKey(int characterLevel);

// True for the keys of saved progress ("level", "chGood<c>", "chBooked<c>", "upg<n>", any
// number written as the game writes it), false for the settings and every key not the game's.
bool IsProgressKey(const std::string& key);

// The bits of a "chBooked" record for one character level.
constexpr std::int32_t BookedBit(int characterLevel) { return std::int32_t{1} << characterLevel; }
constexpr std::int32_t GoodBit(int characterLevel) { return std::int32_t{1} << (kLevelsPerCharacter + characterLevel); }

// The stored level number. A value the game never writes plays the first level (a negative
// one) or the story's last level (one beyond it), each with a warning.
std::int32_t ReadLevel(const engine::Prefs& prefs);

// Books the verdict of one of a character's levels, so that each level counts once and the
// play that counts is the last one: a level booked before (the game was closed at its upgrade
// reveal or gallery and the level played again) first takes back what it added. The tally
// and the record are written in one write of the store. The story's last level, once booked,
// is never booked again: a relaunch after the story is complete changes no verdict. Returns
// the character's tally, clamped to [-5, 5].
std::int32_t BookLevel(engine::Prefs& prefs, int characterId, int characterLevel, bool good);

}  // namespace crossroads::saved
