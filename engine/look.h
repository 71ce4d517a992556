// How a humanoid figure looks, and what floats over its head. Visual only: the renderer reads
// these, the headless runner ignores them, and nothing in the game writes them.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

template <class T>
class Schema;

// A figure's look: its kind (proportions, default hair and clothes), the styles it wears and
// its colours; the styles and kinds are those of the renderer's looks library
// (content/poses/looks.json). On a figure's root it is the figure's own look; on a shown
// object inside the figure (a skin, an upgrade hat) it layers over it, in tree order. An
// empty text or a colour of alpha 0 leaves the value beneath.
// A state of the figure's controller drawn in another pose: a woman seated at a café table
// whose idle is everyone else's standing idle. Drawing only; the controller keeps its state.
struct DrawnPose {
  std::string state;
  std::string pose;

  static void Describe(Schema<DrawnPose>& schema);
};

class Look : public Component {
 public:
  std::string figure;    // "man", "woman", "boy", "girl", "oldMan", "oldWoman"
  std::string hair;      // a hair style ("short", "long", "ponytail", "bun", "bald", ...)
  std::string headwear;  // "none" or a headwear ("cap", "beret", "police", ...)
  std::string legs;      // "trousers", "shorts", "skirt", "longSkirt", "dress"
  std::string sleeves;   // "long", "short"
  std::vector<std::string> extras;  // added on top of the figure's ("beard", "glasses", ...)
  Vec4 skin{0.0f};
  Vec4 hairColor{0.0f};
  Vec4 top{0.0f};
  Vec4 bottom{0.0f};
  Vec4 shoes{0.0f};
  Vec4 headwearColor{0.0f};
  std::vector<DrawnPose> drawnPoses;  // on a figure's root only

  static void Describe(Schema<Look>& schema);
};

// Something drawn over a figure's head: an emoji reaction, a speech bubble. The renderer
// lifts it clear of the head as the head is posed (standing, sitting, lying), and of the
// reactions shown over one head at once it draws only the newest.
class Overhead : public Component {
 public:
  bool reaction = true;  // false: a speech bubble, drawn beside any reaction
  float gap = 0.06f;     // between the top of the head and the lowest point of the visual

  static void Describe(Schema<Overhead>& schema);
};

}  // namespace engine
