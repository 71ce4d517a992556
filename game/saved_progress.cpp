/*
 * Keeps the story's progress as a few integers in the preferences store. The level number is
 * bounded on reading, so callers can divide and index with it directly. A verdict goes into two
 * values that depend on each other: a tally per character, and a bit record that tells a replay
 * what to take back from that tally.
 */
#include "game/saved_progress.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/log.h"
#include "engine/prefs.h"

namespace crossroads::saved {

std::string VerdictKey(int characterId) { return kVerdictPrefix + std::to_string(characterId); }

std::string BookedKey(int characterId) { return kBookedPrefix + std::to_string(characterId); }

std::string UpgradeKey(int characterLevel) { return kUpgradePrefix + std::to_string(characterLevel); }

namespace {

// "chGood12": the prefix followed by a number written as the game writes it.
bool NumberedKey(const std::string& key, std::string_view prefix) {
  // A bare prefix is no key. Further down, "chGood0" passes while "chGood07" and "chGood-1" fail;
  // the size of the number is not limited.
  if (!key.starts_with(prefix) || key.size() == prefix.size()) return false;
  const std::string_view digits = std::string_view(key).substr(prefix.size());
  if (digits.size() > 1 && digits.front() == '0') return false;
  return std::all_of(digits.begin(), digits.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; });
}

}  // namespace

bool IsProgressKey(const std::string& key) {
  return key == kLevelKey || NumberedKey(key, kVerdictPrefix) || NumberedKey(key, kBookedPrefix) ||
         NumberedKey(key, kUpgradePrefix);
}

// Returns a value from 0 to kLastLevel. Only the result is corrected; the stored number stays as
// it was.
std::int32_t ReadLevel(const engine::Prefs& prefs) {
  const std::int32_t level = prefs.GetInt(kLevelKey);
  if (level < 0) {
    engine::Log::Warning("save", "stored level " + std::to_string(level) +
                                     " is negative (the game never writes one); playing the first level");
    return 0;
  }
  if (level > kLastLevel) {
    // The last gallery unlocks nothing, so the game never writes a level beyond the story.
    engine::Log::Warning("save", "stored level " + std::to_string(level) + " is beyond the story's last level " +
                                     std::to_string(kLastLevel) + "; playing the last level");
    return kLastLevel;
  }
  return level;
}

// characterLevel must be 0 to 4: at 5 the booked bit would fall on the good bit of level 0.
std::int32_t BookLevel(engine::Prefs& prefs, int characterId, int characterLevel, bool good) {
  constexpr int kMaxTally = kLevelsPerCharacter;
  const std::string verdictKey = VerdictKey(characterId);
  const std::string bookedKey = BookedKey(characterId);
  const std::int32_t record = prefs.GetInt(bookedKey);
  const bool booked = (record & BookedBit(characterLevel)) != 0;
  // A tally from before the record, or one that replays pushed out of range, is brought back.
  std::int64_t tally = std::clamp<std::int64_t>(prefs.GetInt(verdictKey), -kMaxTally, kMaxTally);
  const bool lastLevel = characterId == kCharacters - 1 && characterLevel == kLevelsPerCharacter - 1;
  // Returns before the write, so the store is left untouched.
  if (booked && lastLevel) return static_cast<std::int32_t>(tally);

  // Undoes the earlier verdict first. With level 2 alone booked as good, the tally is 1 and the
  // record 132; a bad replay takes the tally to 0, then to -1, and leaves the record at 4.
  if (booked) tally -= (record & GoodBit(characterLevel)) != 0 ? 1 : -1;
  tally = std::clamp<std::int64_t>(tally + (good ? 1 : -1), -kMaxTally, kMaxTally);
  std::int32_t next = record | BookedBit(characterLevel);
  // A bad verdict must clear the good bit, or the next replay would take back the wrong amount.
  next = good ? (next | GoodBit(characterLevel)) : (next & ~GoodBit(characterLevel));
  // Written together, because a tally stored without its record would be corrected wrongly by a
  // later replay.
  prefs.SetInts({{verdictKey, static_cast<std::int32_t>(tally)}, {bookedKey, next}});
  return static_cast<std::int32_t>(tally);
}

}  // namespace crossroads::saved
