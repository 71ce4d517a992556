/*
 * Drops bodies onto box and plane colliders in a small world and checks where they come to rest,
 * or that they fall on. The fixture's helpers build objects in its own world, and its stepping
 * helper advances that world by whole fixed steps, so a test reads position, velocity and
 * resting() after a known number of physics steps. The table test builds a new world per case, so
 * that no collider of one case can hold up the body of another.
 */
#include "engine/physics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/world.h"

namespace engine {
namespace {

// Frames of exactly one fixed step, so that N frames are N physics steps.
class PhysicsTest : public ::testing::Test {
 protected:
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(world.clock().fixedStep());
  }
  RigidBody& Body(const Vec3& at, float bottomOffset = 0.0f) {
    SceneObject& o = world.CreateObject("Item");
    o.SetPosition(at);
    RigidBody& body = AddRigidBody(o);
    body.bottomOffset = bottomOffset;
    return body;
  }
  // size and center are local to the object, so scale applies to both: the top lies at at.y +
  // scale.y * (center.y + size.y / 2).
  BoxCollider& Box(const Vec3& at, const Vec3& scale, const Vec3& size, const Vec3& center = Vec3{0.0f}) {
    SceneObject& o = world.CreateObject("Box");
    o.SetPosition(at);
    o.SetLocalScale(scale);
    BoxCollider& box = o.AddComponent<BoxCollider>();
    box.size = size;
    box.center = center;
    return box;
  }

  World world;
};

TEST_F(PhysicsTest, BodyFallsUnderGravityWithNothingBelow) {
  RigidBody& body = Body({0, 10, 0});
  Frames(50);  // 1 s
  // Stepping 0.02 s at a time ends about half a step's travel, 0.01 * kGravity, off the exact
  // curve after 1 s, hence the wider tolerance for the height than for the speed.
  EXPECT_NEAR(body.velocity.y, kGravity, 0.01f);
  EXPECT_NEAR(body.object().position().y, 10.0f + 0.5f * kGravity, 0.15f);
  EXPECT_FALSE(body.resting());

  Frames(5000);  // a long fall stays finite and keeps going
  EXPECT_TRUE(IsFinite(body.object().position()));
  EXPECT_LT(body.object().position().y, -4000.0f);
  EXPECT_FALSE(body.resting());
}

// Where a body dropped from above comes to rest, or that it falls past everything.
TEST_F(PhysicsTest, BodyRestsOnTheTopUnderItsLowestPoint) {
  struct Case {
    const char* name;
    Vec3 bodyAt;
    float bottomOffset;
    bool plane;        // a plane at y = 1 instead of the box
    bool hidden;       // the collider's object is hidden
    float restY;       // NAN: falls past
  };
  // The box: object at (0, 1, 0) scaled (2, 1, 4), size (1, 2, 1), centre (0, 0.5, 0):
  // world x in [-1, 1], z in [-2, 2], top at 1 + 0.5 + 1 = 2.5.
  const Case cases[] = {
      {"on the box", {0.5f, 6, 1.5f}, 0.0f, false, false, 2.5f},
      {"lowest point above the pivot", {0, 6, 0}, 0.3f, false, false, 2.8f},
      {"beside the box", {1.5f, 6, 0}, 0.0f, false, false, NAN},
      {"below the box top", {0, 2, 0}, 0.0f, false, false, NAN},
      {"on a hidden box", {0, 6, 0}, 0.0f, false, true, NAN},
      {"on a plane, far out", {500, 6, -300}, 0.5f, true, false, 1.5f},
      {"on a hidden plane", {0, 6, 0}, 0.0f, true, true, NAN},
  };
  // A body rests at the top plus bottomOffset: 2.5 + 0.3 = 2.8. The one starting at y = 2 is
  // inside the box, which spans 0.5 to 2.5, and a top above the lowest point does not hold it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    SceneObject& ground = w.CreateObject("Ground");
    ground.SetPosition({0, 1, 0});
    if (c.plane) {
      ground.AddComponent<PlaneCollider>();
    } else {
      ground.SetLocalScale({2, 1, 4});
      BoxCollider& box = ground.AddComponent<BoxCollider>();
      box.size = {1, 2, 1};
      box.center = {0, 0.5f, 0};
    }
    ground.SetActive(!c.hidden);
    SceneObject& item = w.CreateObject("Item");
    item.SetPosition(c.bodyAt);
    RigidBody& body = AddRigidBody(item);
    body.bottomOffset = c.bottomOffset;
    for (int i = 0; i < 200; ++i) w.Step(w.clock().fixedStep());
    // NAN compares unequal even to itself, so the marker needs isnan. Below zero is under both
    // tops, 2.5 and 1.
    if (std::isnan(c.restY)) {
      EXPECT_LT(item.position().y, 0.0f);
      EXPECT_FALSE(body.resting());
    } else {
      EXPECT_FLOAT_EQ(item.position().y, c.restY);
      EXPECT_FLOAT_EQ(item.position().x, c.bodyAt.x);
      EXPECT_TRUE(body.resting());
      EXPECT_EQ(body.velocity, Vec3{0.0f});
    }
  }
}

TEST_F(PhysicsTest, HighestSupportWinsAndLosingItResumesTheFall) {
  Box({0, 0, 0}, Vec3{1.0f}, {4, 1, 4});    // top 0.5
  BoxCollider& upper = Box({0, 2, 0}, Vec3{1.0f}, {2, 1, 2});  // top 2.5
  RigidBody& body = Body({0, 5, 0});
  Frames(100);
  EXPECT_FLOAT_EQ(body.object().position().y, 2.5f);
  Frames(50);  // resting stays put
  EXPECT_FLOAT_EQ(body.object().position().y, 2.5f);

  upper.object().SetActive(false);
  Frames(100);
  EXPECT_FLOAT_EQ(body.object().position().y, 0.5f);

  // The plane lies at y = 0, under the lower box's top at 0.5, so the higher of the two goes on
  // carrying the body.
  world.CreateObject("Ground").AddComponent<PlaneCollider>();  // below: does not matter
  upper.object().SetActive(true);  // now above the body's lowest point: no effect
  Frames(10);
  EXPECT_FLOAT_EQ(body.object().position().y, 0.5f);
}

TEST_F(PhysicsTest, RemovedColliderLeavesTheRegistry) {
  BoxCollider& box = Box({0, 0, 0}, Vec3{1.0f}, {4, 1, 4});
  RigidBody& body = Body({0, 3, 0});
  Frames(100);
  ASSERT_TRUE(body.resting());
  // Destroy takes effect at the end of a frame, so the frames that follow cover both the removal
  // and the new fall.
  box.object().Destroy();
  Frames(100);
  EXPECT_FALSE(body.resting());
  EXPECT_LT(body.object().position().y, 0.0f);
}

TEST_F(PhysicsTest, AddRigidBodyKeepsAnExistingOne) {
  SceneObject& o = world.CreateObject("Item");
  RigidBody& first = AddRigidBody(o);
  // The flag is set away from its default as a mark: it shows that the second call neither
  // replaced the body nor reset it.
  first.useGravity = false;
  EXPECT_EQ(&AddRigidBody(o), &first);
  EXPECT_FALSE(first.useGravity);
}

TEST_F(PhysicsTest, BadVelocityIsDroppedNotSpread) {
  RigidBody& body = Body({0, 3, 0});
  // NaN survives any later addition, so a single step that used this velocity would spoil the
  // position for good.
  body.velocity = {NAN, 0, INFINITY};
  Frames(5);
  EXPECT_TRUE(IsFinite(body.object().position()));
  EXPECT_TRUE(IsFinite(body.velocity));
}

}  // namespace
}  // namespace engine
