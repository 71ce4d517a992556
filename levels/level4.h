// Level4: the controller of the fourth level, in three events. The player's character drives
// the town bus: it stops for a man waiting at the stop (or drives past and splashes him from
// the puddle); at a zebra crossing it waits for an old man to cross (or drives on and makes him
// jump back and drop his shopping); at the end of the shift it finishes the route (or leaves
// the bus by the stadium to cheer at the match). The driver rides the bus and the passenger is
// seated on it, so both travel with it. Its frame has otherObjects, its Event records hold only
// the captions, and every answer starts one frame after the tap; the script calls Cam itself.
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

inline constexpr LevelFrameOptions kLevel4Frame{
    .otherObjects = true,
    .eventCamPoses = false,
    .lookWrappers = true,
    .answerFrameWait = true,
};

class Level4 : public LevelFrame<Level4, kLevel4Frame> {
 public:
  // The template this script is written for (named in content messages).
  static constexpr const char* kTemplateFile = "levels/level4.json";
  // The stages, characters, ways, hand items, events and props the script uses.
  static const LevelNeeds& Needs();
  // What the script drives on its props: the bus and its ways.
  static const std::vector<PropNeeds>& PropsNeeded();

 private:
  friend class LevelFrame<Level4, kLevel4Frame>;
  friend struct LevelTestAccess;

  // The introduction of the current event; waitFading: wait 1 s of real time first, for the
  // fade that NextEvent started.
  engine::Sequence StartEventAnim(bool waitFading);
  // The consequence of answer `id` (0 the first button, any other value the second); the
  // frame's opening frame wait has already passed.
  engine::Sequence MakeChoose(int id);
};

}  // namespace crossroads
