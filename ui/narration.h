// Narration: the words said for a piece of the scene. On a level's root object, `events` sets
// the scene of each of its events, a line or two each, said as the event begins; `titles` names
// each event ("The hungry old man"); `outcomes` holds, per event, what each of its two answers
// led to (the first answer's line, then the second's). On a picture of the upgrade reveal,
// `text` names the item it shows ("a golden top hat"). Nothing in the game reads it: text mode
// prints it, the window and the page show it as subtitles.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

class Narration : public engine::Component {
 public:
  // Authored.
  std::string text;
  std::vector<std::string> events;
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> outcomes;

  // The words of the level being played (on its root object), or nullptr when it has none.
  static const Narration* OfLevel();
  // An event's scene, its title, and what one of its answers led to; "" where content stops
  // short (a level need not say everything).
  std::string Event(int event) const;
  std::string Title(int event) const;
  std::string Outcome(int event, int answer) const;

  static void Describe(engine::Schema<Narration>& schema);
};

}  // namespace crossroads
