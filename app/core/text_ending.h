// Text mode's end of the story: how each character turned out, then "1) Play again  2) Quit";
// playing again asks first (y or n), then starts a new story in the save.
#pragma once

#include <iosfwd>

#include "app/core/story_end.h"

namespace engine {
class Prefs;
}

namespace crossroads {

enum class EndingChoice {
  newStory,  // the save holds a new story from the first level
  quit,      // 2, or the end of input
};

// Prints every character's ending from `prefs` and asks until the player quits or a new story
// is saved; a reset that cannot be saved is told, and asked again.
EndingChoice AskAtTheEnd(std::istream& in, std::ostream& out, engine::Prefs& prefs, const EndingText& text);

}  // namespace crossroads
