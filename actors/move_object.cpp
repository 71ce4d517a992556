// MoveObject: a prop's travel along one of its routes, segment by segment, with an optional
// per-frame roll about its own x axis.
#include "actors/move_object.h"

#include <cmath>
#include <string>

#include "actors/smooth_step.h"
#include "engine/content.h"  // the field codecs
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/world.h"

namespace crossroads {

void MoveObject::OnFirstFrame() {
  if (moveOnStart) MoveWay(0);
}

void MoveObject::MoveWay(int id) {
  // Only a fault is worth the text.
  const auto where = [&] { return object().Path() + ": MoveWay(" + std::to_string(id) + "): "; };
  if (id < 0 || static_cast<std::size_t>(id) >= ways.size()) {
    engine::Log::Error("actors", where() + "`ways[" + std::to_string(id) + "]` is past the end (" +
                                     std::to_string(ways.size()) + " routes)");
    return;
  }
  const engine::Ref<PathWay>& way = ways[static_cast<std::size_t>(id)];
  if (!way) {
    engine::Log::Error("actors", where() + "`ways[" + std::to_string(id) + "]` is missing or destroyed");
    return;
  }
  StartSequence(MoveAnim(way));
}

void MoveObject::StopMove() { movingStop = true; }

void MoveObject::SetSpeed(float value) { speed = value; }

engine::Sequence MoveObject::MoveAnim(engine::Ref<PathWay> way) {
  movingStop = false;
  // The points never change after the route's creation step, so a copy reads the same and
  // survives the route's removal (in pooled memory: a move started mid-level allocates nothing).
  const std::vector<engine::Vec3, engine::pool::Allocator<engine::Vec3>> points(way->paths.begin(), way->paths.end());
  const int pathCount = static_cast<int>(points.size());
  engine::SceneObject& self = object();
  bool rollReported = false;
  for (int i = 0; i < pathCount - 1; ++i) {
    const engine::Vec3 startPos = points[static_cast<std::size_t>(i)];
    const engine::Vec3 endPos = points[static_cast<std::size_t>(i) + 1];
    self.SetRotation(engine::LookRotation(endPos - startPos, self.rotation()));
    float t = 0.0f;
    const float time = glm::length(endPos - startPos) / speed;
    if (!(speed > 0.0f)) {
      engine::Log::Error("actors", self.Path() + ": `speed` " + std::to_string(speed) +
                                       " is not positive; segment " + std::to_string(i) +
                                       (time > 0.0f ? " never ends" : " is skipped"));
    }
    while (t < 1.0f && !movingStop) {
      t = StepT(t, world().clock().deltaTime(), time);
      self.SetPosition(engine::Lerp(startPos, endPos, t));
      if (rotate) {
        const engine::Quat rolled = self.rotation() * engine::Euler(1.0f / radius, 0.0f, 0.0f);
        if (engine::IsFinite(rolled)) {
          self.SetRotation(rolled);
        } else if (!rollReported) {
          rollReported = true;
          engine::Log::Error("actors", self.Path() + ": `radius` " + std::to_string(radius) +
                                           " gives no roll; the prop travels without rolling");
        }
      }
      co_await engine::WaitFrame();
    }
  }
}

void MoveObject::Describe(engine::Schema<MoveObject>& s) {
  s.Field("ways", &MoveObject::ways)
      .Field("speed", &MoveObject::speed)
      .Field("moveOnStart", &MoveObject::moveOnStart)
      .Field("rotate", &MoveObject::rotate)
      .Field("radius", &MoveObject::radius)
      .Op("MoveWay", &MoveObject::MoveWay)
      .Op("StopMove", &MoveObject::StopMove);
}

}  // namespace crossroads
