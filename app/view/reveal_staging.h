// The upgrade reveal as drawn: while it is up no reaction left over from the level floats over
// a head, and the player's model stands in the reveal's good or bad pose (content: `poseGood`
// and `poseBad` of Upgrades; once the item is taken, its `takenPoses`, showing it off) instead of
// the idle its controller was given, each pose timed from when it was taken up. Drawing only: the
// model's controller and the reactions, which the game owns, stay as they are, so the trace
// does not change.
#pragma once

#include "render/scene_renderer.h"

namespace engine {
class World;
}

namespace crossroads {

class RevealStaging {
 public:
  // The staging of the frame of `world` about to be drawn.
  const render::Staging& Update(const engine::World& world);

 private:
  render::Staging staging_;
  double openedAt_ = -1.0;  // the real clock when the pose drawn was taken up; -1: not up
};

}  // namespace crossroads
