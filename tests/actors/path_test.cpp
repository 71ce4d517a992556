// Path walks of a Character and travels of a MoveObject: timing by speed, the first pass inside
// the call, stops, degenerate paths, the shared stop flag and rolling while time is frozen.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/character.h"
#include "actors/move_object.h"
#include "actors/path_way.h"
#include "support/actor_world.h"

namespace {

using crossroads::AnimationType;
using engine::Vec3;

class PathTest : public actors_test::ActorWorld {
 public:
  // MoveWay takes an index into ways, so the order of the argument list decides which path a
  // number means.
  crossroads::MoveObject& MakeProp(std::vector<crossroads::PathWay*> ways) {
    auto& prop = world.CreateObject("Ball").AddComponent<crossroads::MoveObject>();
    for (auto* w : ways) prop.ways.push_back(w);
    return prop;
  }
};

// Exact in binary, and the speeds and lengths below are chosen so that travel times are whole
// numbers of these steps.
constexpr float kDt = 0.25f;

// Steps until the mover stands at `end`; the count of passes, the first being inside the call.
int PassesToReach(PathTest& t, engine::SceneObject& mover, Vec3 end, void (*step)(PathTest&)) {
  int passes = 1;
  // The limit makes a mover that never arrives fail on its count of passes instead of hanging the
  // run.
  while (glm::length(mover.position() - end) > 1e-4f && passes < 1000) {
    step(t);
    ++passes;
  }
  return passes;
}

TEST_F(PathTest, PathWayKeepsTheWayPointsOfItsCreationStep) {
  auto& way = MakePath("Way", {{0, 0, 0}, {1, 0, 2}});
  // Way points are read once, at creation. Had they followed the object, point 1 would now be at
  // (6, 5, 7).
  way.object().SetPosition({5, 5, 5});
  ASSERT_EQ(way.PathCount(), 2);
  EXPECT_VEC3_NEAR(way.PathPosition(1), Vec3(1, 0, 2), 1e-6f);
  EXPECT_EQ(MakePath("Empty", {}).PathCount(), 0);
}

TEST_F(PathTest, SegmentTimeIsLengthOverSpeedAndTheFirstPassRunsInTheCall) {
  struct Case {
    const char* what;
    bool run;
    float seconds;
  };
  for (const Case c : {Case{"walk at moveSpeed 1", false, 3.0f}, Case{"run at runSpeed 2", true, 1.5f}}) {
    SCOPED_TRACE(c.what);
    auto& bob = MakeCharacter(std::string("Bob") + (c.run ? "Run" : "Walk"));
    bob.pathWays.push_back(&MakePath("Way", {{0, 0, 0}, {0, 0, 3}}));
    Step(kDt);  // the call reads this frame's time
    if (c.run) bob.StartRun(0, AnimationType::sadRun, AnimationType::idle);
    else bob.StartMove(0, AnimationType::walking, AnimationType::idle);
    // The distance covered by the pass inside the call: walking 0.25 / 3 * 3 = 0.25 units, running
    // 0.25 / 1.5 * 3 = 0.5 units.
    const float share = kDt / c.seconds * 3.0f;
    EXPECT_VEC3_NEAR(bob.object().position(), Vec3(0, 0, share), 1e-4f);
    const int passes = PassesToReach(*this, bob.object(), {0, 0, 3}, [](PathTest& t) { t.Step(kDt); });
    // Twelve passes for the walk and six for the run, the one inside the call included.
    EXPECT_EQ(passes, static_cast<int>(c.seconds / kDt));
  }
}

TEST_F(PathTest, PropTravelTimeFollowsSpeedAndSetSpeed) {
  struct Case {
    float speed;
    float seconds;
  };
  // Ten units at speed 4 take 2.5 s, or 10 passes. At speed 40 they take a single pass, so the
  // prop arrives inside MoveWay and still has to face along the way.
  for (const Case c : {Case{4.0f, 2.5f}, Case{40.0f, 0.25f}}) {
    SCOPED_TRACE(c.speed);
    auto& prop = MakeProp({&MakePath("Way", {{0, 0, 0}, {10, 0, 0}})});
    prop.SetSpeed(c.speed);
    Step(kDt);
    prop.MoveWay(0);
    const int passes = PassesToReach(*this, prop.object(), {10, 0, 0}, [](PathTest& t) { t.Step(kDt); });
    EXPECT_EQ(passes, static_cast<int>(c.seconds / kDt));
    EXPECT_VEC3_NEAR(prop.object().forward(), Vec3(1, 0, 0), 1e-5f);
  }
}

TEST_F(PathTest, StopInTheSecondOfFourSegmentsStaysFacingTheLastWithNextAnimSet) {
  auto& bob = MakeCharacter("Bob");
  bob.pathWays.push_back(&MakePath("Way", {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 4}, {0, 0, 4}}));
  Step(kDt);
  bob.StartMove(0, AnimationType::walking, AnimationType::cheering);
  // With the pass inside the call this makes ten: eight cover the 2 units of segment 0 and two
  // bring the character 0.5 along +x.
  Step(kDt, 9);  // segment 0 takes 8 passes; two passes into segment 1
  EXPECT_VEC3_NEAR(bob.object().position(), Vec3(0.5f, 0, 2), 1e-4f);
  bob.StopMoveOrRun();
  Step(kDt);
  EXPECT_VEC3_NEAR(bob.object().position(), Vec3(0.5f, 0, 2), 1e-4f);
  // A stop does not leave the walk where it was: it runs through the remaining segments without
  // moving, turning to each. The last one goes from (2, 0, 4) to (0, 0, 4), hence -x.
  EXPECT_VEC3_NEAR(bob.object().forward(), Vec3(-1, 0, 0), 1e-5f);
  EXPECT_EQ(bob.animator->currentState(), "cheering");  // the trigger was set and taken this frame
  Step(kDt, 4);
  EXPECT_VEC3_NEAR(bob.object().position(), Vec3(0.5f, 0, 2), 1e-4f);
}

TEST_F(PathTest, PathsOfZeroOrOnePointMoveNothingAndEndInTheCall) {
  for (const std::vector<Vec3>& points : {std::vector<Vec3>{}, std::vector<Vec3>{{3, 0, 3}}}) {
    SCOPED_TRACE(points.size());
    auto& way = MakePath("Way", points);
    auto& bob = MakeCharacter("Bob", {1, 0, 1});
    bob.pathWays.push_back(&way);
    auto& prop = MakeProp({&way});
    // Away from the single point (3, 0, 3), so a jump to that point would show.
    prop.object().SetPosition({2, 0, 2});
    Step(kDt);
    // Taken before the calls; an equal count afterwards shows that neither left a sequence
    // running.
    const std::size_t sequences = world.LiveSequenceCount();
    bob.StartMove(0, AnimationType::walking, AnimationType::idle);
    prop.MoveWay(0);
    EXPECT_EQ(bob.animator->currentState(), "walking");
    // The walk has already ended, but its closing trigger waits for the next step, so the walking
    // state and the idle trigger are seen together.
    EXPECT_TRUE(bob.animator->IsTriggerSet("idle"));
    EXPECT_EQ(world.LiveSequenceCount(), sequences);
    EXPECT_VEC3_NEAR(bob.object().position(), Vec3(1, 0, 1), 1e-6f);
    EXPECT_VEC3_NEAR(prop.object().position(), Vec3(2, 0, 2), 1e-6f);
  }
}

TEST_F(PathTest, ZeroLengthSegmentCompletesWithoutNaNAndKeepsTheFacing) {
  struct Case {
    const char* what;
    float timeScale;
    Vec3 afterOneFrame;
  };
  for (const Case c : {Case{"running time", 1.0f, {0, 0, 0.25f}}, Case{"frozen time", 0.0f, {0, 0, 0}}}) {
    SCOPED_TRACE(c.what);
    auto& bob = MakeCharacter("Bob");
    // The first two points coincide, which gives segment 0 neither length nor direction; with time
    // frozen its share of the duration would be 0/0.
    bob.pathWays.push_back(&MakePath("Way", {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}));
    // Facing +x differs from the way's +z, so the check can tell a kept facing from one turned too
    // early.
    bob.SetRotation(90.0f);
    world.clock().SetTimeScale(c.timeScale);
    Step(kDt);
    bob.StartMove(0, AnimationType::walking, AnimationType::idle);
    EXPECT_VEC3_NEAR(bob.object().position(), Vec3(0, 0, 0), 1e-6f);
    EXPECT_VEC3_NEAR(bob.object().forward(), Vec3(1, 0, 0), 1e-5f);  // zero direction: kept
    Step(kDt);  // the walk moves on to the next segment
    EXPECT_TRUE(engine::IsFinite(bob.object().position()));
    EXPECT_TRUE(engine::IsFinite(bob.object().rotation()));
    EXPECT_VEC3_NEAR(bob.object().position(), c.afterOneFrame, 1e-5f);
    EXPECT_VEC3_NEAR(bob.object().forward(), Vec3(0, 0, 1), 1e-5f);
    // The cases share one world and clock, so the frozen case must not leave its scale behind.
    world.clock().SetTimeScale(1.0f);
    bob.object().Destroy();
    Step(kDt);
  }
}

TEST_F(PathTest, StopFlagIsSharedAndClearedByTheNextWalk) {
  auto& bob = MakeCharacter("Bob");
  bob.pathWays.push_back(&MakePath("A", {{0, 0, 0}, {0, 0, 10}}));
  bob.pathWays.push_back(&MakePath("B", {{5, 0, 0}, {5, 0, 10}}));
  bob.StopMoveOrRun();  // no walk runs: no effect on later walks
  Step(kDt);
  bob.StartMove(0, AnimationType::walking, AnimationType::cheering);
  Step(kDt, 2);
  // Returns the triggers set since the last call, in order, and empties the trace, so each use
  // sees only what is new.
  auto triggers = [this] {
    std::vector<std::string> names;
    for (const auto& r : Records("anim")) {
      if (r["op"] == "trigger") names.push_back(r["name"]);
    }
    trace.clear();
    return names;
  };
  trace.clear();
  bob.StopMoveOrRun();
  // Walk A has had no pass since the stop, so it never sees the flag that this call clears, and
  // both walks go on.
  bob.StartMove(1, AnimationType::walking, AnimationType::idle);  // clears the flag for walk A too
  Step(kDt, 2);
  EXPECT_TRUE(triggers().empty());               // walk A did not end
  EXPECT_GT(bob.object().position().z, 0.4f);  // walk B, resumed later, wins the placement
  EXPECT_NEAR(bob.object().position().x, 5.0f, 1e-5f);
  bob.StopMoveOrRun();
  Step(kDt);
  // One stop ends both walks in the same frame, in the order they were started: cheering belongs
  // to A and idle to B.
  EXPECT_EQ(triggers(), (std::vector<std::string>{"cheering", "idle"}));  // both were still running
}

TEST_F(PathTest, RollingPropTurnsEveryFrameWhileTimeIsFrozen) {
  auto& prop = MakeProp({&MakePath("Way", {{0, 0, 0}, {0, 0, 5}})});
  prop.rotate = true;
  prop.radius = 0.5f;  // 2 degrees per frame
  world.clock().SetTimeScale(0.0f);
  Step(kDt);
  prop.MoveWay(0);
  // Rolling goes by frames, not time: the pass inside the call and these five make six, at 2
  // degrees each 12 degrees, while the position stays put.
  Step(kDt, 5);
  EXPECT_VEC3_NEAR(prop.object().position(), Vec3(0, 0, 0), 1e-6f);
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared
  // with 1.
  EXPECT_NEAR(std::abs(glm::dot(prop.object().rotation(), engine::Euler(12.0f, 0.0f, 0.0f))), 1.0f, 1e-6f);
}

}  // namespace
