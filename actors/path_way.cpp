// PathWay: the way-points are read once, at the creation step.
#include "actors/path_way.h"

#include <string>

#include "engine/content.h"  // the field codecs
#include "engine/log.h"
#include "engine/scene_object.h"

namespace crossroads {

void PathWay::OnCreate() {
  // Emptied first, so that a repeated call would not append the points a second time.
  paths.clear();
  const int count = object().ChildCount();
  for (int i = 0; i < count; ++i) paths.push_back(object().Child(i)->position());
}

// With 4 points the ids 0 to 3 are accepted. The walks do not come through here; they copy `paths`
// directly.
engine::Vec3 PathWay::PathPosition(int id) const {
  if (id < 0 || id >= PathCount()) {
    engine::Log::Error("actors", object().Path() + ": way-point " + std::to_string(id) +
                                     " is out of range (" + std::to_string(PathCount()) +
                                     " points)");
    return object().position();
  }
  return paths[static_cast<std::size_t>(id)];
}

// Nothing to declare, since the route is authored as child objects.
void PathWay::Describe(engine::Schema<PathWay>&) {}

}  // namespace crossroads
