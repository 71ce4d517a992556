// Level5: the controller of the fifth level, in three events, the one with the most people. At
// the ice-cream van the player's character waits its turn and greets the woman in the queue (or
// pushes the boy at the window aside); at the balloon stall a kid without a balloon points at
// its new one, and it buys a second one for the kid (or keeps it, and the kid runs off in
// tears); on a café terrace the waiter leaves a woman's change on its table, and it calls her
// over (or pockets the money, and the waiter takes the blame). Its frame has otherObjects, its
// Event records hold only the captions, and every answer starts one frame after the tap.
#pragma once

#include "engine/sequence.h"
#include "levels/level_frame.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

inline constexpr LevelFrameOptions kLevel5Frame{
    .otherObjects = true,
    .eventCamPoses = false,
    .lookWrappers = true,
    .answerFrameWait = true,
};

class Level5 : public LevelFrame<Level5, kLevel5Frame> {
 public:
  // The template this script is written for (named in content messages).
  static constexpr const char* kTemplateFile = "levels/level5.json";
  // The stages, characters, ways, hand items, events and props the script uses.
  static const LevelNeeds& Needs();

 private:
  friend class LevelFrame<Level5, kLevel5Frame>;
  friend struct LevelTestAccess;

  // The introduction of the current event; waitFading: wait 1 s of real time first, for the
  // fade that NextEvent started.
  engine::Sequence StartEventAnim(bool waitFading);
  // The consequence of answer `id` (0 the first button, any other value the second); the
  // frame's opening frame wait has already passed.
  engine::Sequence MakeChoose(int id);
};

}  // namespace crossroads
