// Narration: the words the terminal says for a piece of the scene. On a level's root object,
// `events` sets the scene of each of its events, a line or two each, said as the event begins;
// on a picture of the upgrade reveal, `text` names the item it shows ("a golden top hat").
// Nothing in the game reads it: the text mode does.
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

  static void Describe(engine::Schema<Narration>& schema);
};

}  // namespace crossroads
