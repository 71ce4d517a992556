// Level3: the controller of the third level, in three events. On the park path the player's
// character finds a can on the ground and puts it in the bin (or kicks it into the flowerbed);
// in the lane a hungry stray dog growls at it, and it throws the dog a sausage (or roars it
// away); at the playground a kid's ball is stuck up in a tree, and it climbs up and hands the
// ball back (or kicks it over the fence). Its frame has otherObjects, its Event records hold
// only the captions, it offers only the follow, forward, rotate-around and timed eye-shot
// wrappers, and every answer starts one frame after the tap. Most answer shots put the camera
// at fixed places.
#pragma once

#include <vector>

#include "engine/sequence.h"
#include "levels/level_frame.h"
#include "levels/prop_needs.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

inline constexpr LevelFrameOptions kLevel3Frame{
    .otherObjects = true,
    .eventCamPoses = false,
    .lookWrappers = false,
    .answerFrameWait = true,
};

class Level3 : public LevelFrame<Level3, kLevel3Frame> {
 public:
  // The template this script is written for (named in content messages).
  static constexpr const char* kTemplateFile = "levels/level3.json";
  // The stages, characters, ways, hand items, events and props the script uses.
  static const LevelNeeds& Needs();
  // What the script drives on its props: movers, scalers, the figure's triggers, a parent.
  static const std::vector<PropNeeds>& PropsNeeded();

 private:
  friend class LevelFrame<Level3, kLevel3Frame>;
  friend struct LevelTestAccess;

  // The introduction of the current event; waitFading: wait 1 s of real time first, for the
  // fade that NextEvent started.
  engine::Sequence StartEventAnim(bool waitFading);
  // The consequence of answer `id` (0 the first button, any other value the second); the
  // frame's opening frame wait has already passed.
  engine::Sequence MakeChoose(int id);
};

}  // namespace crossroads
