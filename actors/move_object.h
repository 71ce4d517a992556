// MoveObject: carries a prop along one of its own routes at a set speed, optionally rolling.
// A stop request (movingStop) is shared by every travel of the prop; each new travel clears it.
#pragma once

#include <vector>

#include "actors/path_way.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/sequence.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

class MoveObject : public engine::Component {
 public:
  // Authored.
  std::vector<engine::Ref<PathWay>> ways;
  float speed = 4.0f;        // world units per second, read at the start of each segment
  bool moveOnStart = false;  // travel route 0 from the first frame
  bool rotate = false;       // roll while travelling
  float radius = 1.0f;       // the roll is 1 / radius degrees per frame
  // Runtime.
  bool movingStop = false;

  // Starts the travel MoveAnim along ways[id]. A faulty index or a missing route logs an error
  // and leaves the prop as it is.
  void MoveWay(int id);
  // Every running travel stops at its next pass.
  void StopMove();
  void SetSpeed(float value);

  void OnFirstFrame() override;

  static void Describe(engine::Schema<MoveObject>& s);

 private:
  engine::Sequence MoveAnim(engine::Ref<PathWay> way);
};

}  // namespace crossroads
