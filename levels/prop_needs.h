// What a level script needs of its props (otherObjects) beyond their presence: the mover and
// its ways, the scaler, the animation triggers, the parent it detaches from. A level checks its
// template against these at its creation step, after the frame's own check, so that a prop
// lacking what the script drives fails with one clear message instead of mid-play.
#pragma once

#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/scene_object.h"

namespace crossroads {

struct PropNeeds {
  int index = 0;                      // into otherObjects
  int moverWays = 0;                  // a MoveObject with ways 0 .. moverWays-1
  bool scaler = false;                // a Scaler
  std::vector<std::string> triggers;  // an Animator whose controller has these triggers
  bool parent = false;                // a parent to be detached from
};

// The first prop need that `otherObjects` fails, as "`otherObjects[i]` (Name): what is wrong";
// empty when every need is met. Entries absent from the list are the frame's to report.
std::string FindMissingProps(const std::vector<PropNeeds>& needs,
                             const std::vector<engine::Ref<engine::SceneObject>>& otherObjects);

}  // namespace crossroads
