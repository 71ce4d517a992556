// Text mode: the game played in a terminal. The same session and frame call as the window and
// the headless runner; what is told comes from the trace and the level's `Narration`: each
// event's title and scene, what the characters do and feel (who walks, what they hold out,
// who is happy or hangs her head, by each figure's look), what each answer led to, the mood
// meter as a small gauge, the two answers as 1 and 2. The camera is never mentioned: a reader
// of a story is not told where it stands. The player's choice is delivered as a tap at the
// centre of the answer button, like a finger on the screen; the upgrade reveal and the gallery
// wait for Enter. The end of the story (also at a relaunch of a complete one) tells every
// character's ending and offers a new story (text_ending.h). End of input quits, leaving the
// progress as the game last saved it.
#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json_fwd.hpp>  // trace records

#include "app/core/options.h"

namespace engine {
class World;
}

namespace crossroads {

struct TextModeSettings {
  // Steps the fixed frame time without sleeping: many times real speed.
  bool fast = false;
};

// Plays on stdin/stdout at real speed; returns the exit code (0 on a clean quit, 1 when the
// session cannot start).
int RunTextMode(const Options& options);
int RunTextMode(const Options& options, std::istream& in, std::ostream& out, TextModeSettings settings);

// One line of narration for a trace record, or "" when the record is not worth a line. Names
// are the names of the characters' objects, and what they hold their shown hand items, found
// in `world` while the record is fresh.
std::string NarrateRecord(engine::World& world, const nlohmann::json& record);

// The mood meter as text: "bad [-----|###--] good  +0.6".
std::string MoodGauge(float value);

}  // namespace crossroads
