// Level2: the controller of the second level, in three events. By the football pitch a ball
// rolls out to the player's character, who passes it back to the kids (or boots it away); in the
// street a girl drops her school papers, and it helps her gather them (or steps over them and
// the rain gets them); on the hill a boy is about to ride his kart into the road, and it warns
// him (or lets the kart roll off). Its frame has otherObjects, its Event records carry camera
// poses (the script uses none of them), and every answer starts one frame after the tap.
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

inline constexpr LevelFrameOptions kLevel2Frame{
    .otherObjects = true,
    .eventCamPoses = true,
    .lookWrappers = true,
    .answerFrameWait = true,
};

class Level2 : public LevelFrame<Level2, kLevel2Frame> {
 public:
  // The template this script is written for (named in content messages).
  static constexpr const char* kTemplateFile = "levels/level2.json";
  // The stages, characters, ways, hand items, events and props the script uses.
  static const LevelNeeds& Needs();
  // What the script drives on its props: the movers and their ways.
  static const std::vector<PropNeeds>& PropsNeeded();

 private:
  friend class LevelFrame<Level2, kLevel2Frame>;
  friend struct LevelTestAccess;

  // The introduction of the current event; waitFading: wait 1 s of real time first, for the
  // fade that NextEvent started.
  engine::Sequence StartEventAnim(bool waitFading);
  // The consequence of answer `id` (0 the first button, any other value the second); the
  // frame's opening frame wait has already passed.
  engine::Sequence MakeChoose(int id);
};

}  // namespace crossroads
