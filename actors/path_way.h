// PathWay: an authored route whose way-points are the children of its scene object, in child
// order. The world positions are taken once, at the creation step; later moves of the route or
// of its points are not seen.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

class PathWay : public engine::Component {
 public:
  // Runtime: the way-points' world positions, in child order.
  std::vector<engine::Vec3> paths;

  int PathCount() const { return static_cast<int>(paths.size()); }
  // The way-point `id` as it stood at the creation step. A faulty index logs an error naming
  // the route and the index and gives the route's own position.
  engine::Vec3 PathPosition(int id) const;

  void OnCreate() override;

  static void Describe(engine::Schema<PathWay>& s);
};

}  // namespace crossroads
