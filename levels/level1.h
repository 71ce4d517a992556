// Level1: the controller of the first level, in three events. In the park the player's
// character shares (or not) its lunch; in the street it calls for help (or films) when a kid
// is bullied; in the market it trips a bag thief and gives the bag back (or keeps it). Its frame
// has no otherObjects, its Event records carry camera poses (only event 2 uses them), and its
// answers start inside the tap, with no frame wait: event 2's introduction freezes time and the
// first step of either answer lets it run again.
#pragma once

#include "engine/sequence.h"
#include "levels/level_frame.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

inline constexpr LevelFrameOptions kLevel1Frame{
    .otherObjects = false,
    .eventCamPoses = true,
    .lookWrappers = true,
    .answerFrameWait = false,
};

class Level1 : public LevelFrame<Level1, kLevel1Frame> {
 public:
  // The template this script is written for (named in content messages).
  static constexpr const char* kTemplateFile = "levels/level1.json";
  // The stages, characters, ways, hand items, emojis, events and camera poses the script uses.
  static const LevelNeeds& Needs();

 private:
  friend class LevelFrame<Level1, kLevel1Frame>;
  friend struct LevelTestAccess;

  // The introduction of the current event; waitFading: wait 1 s of real time first, for the
  // fade that NextEvent started.
  engine::Sequence StartEventAnim(bool waitFading);
  // The consequence of answer `id` (0 the first button, any other value the second).
  engine::Sequence MakeChoose(int id);
};

}  // namespace crossroads
