// Scene objects: names and paths, show and hide, the hierarchy, placement, components,
// destruction and the main camera.
#include "engine/scene_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/world.h"
#include "support/step_spy.h"

namespace engine {
namespace {

using engine_test::StepLog;
using engine_test::StepSpy;

constexpr float kEps = 1e-4f;

// Compares each axis on its own so that a failure names it. A NaN in the actual value fails too,
// since it is near nothing.
void ExpectVec(const Vec3& actual, const Vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, kEps) << "x";
  EXPECT_NEAR(actual.y, expected.y, kEps) << "y";
  EXPECT_NEAR(actual.z, expected.z, kEps) << "z";
}

::testing::AssertionResult SameRotation(const Quat& a, const Quat& b) {
  // For unit quaternions |dot| is the cosine of half the angle between them, and the absolute
  // value makes q and -q equal. The limit of 1 - 1e-5 lets rotations up to about half a degree
  // apart pass.
  const float d = std::abs(glm::dot(a, b));
  if (d > 1.0f - 1e-5f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rotations differ: |dot| = " << d;
}

// Empty component types, told apart by type alone. The second is never added to an object, so a
// search for it has to come back empty.
class Marker : public Component {};
class OtherMarker : public Component {};

class SceneObjectTest : public ::testing::Test {
 protected:
  StepLog log;  // before the world: its removal steps write here
  World world;
};

TEST_F(SceneObjectTest, NamesPathsAndFind) {
  SceneObject& level = world.CreateObject("Level1");
  SceneObject& stage = world.CreateObject("Stage0", &level);
  SceneObject& bob = world.CreateObject("Bob", &stage);
  EXPECT_EQ(bob.Path(), "Level1/Stage0/Bob");
  EXPECT_EQ(level.Find("Stage0/Bob"), &bob);
  // Each ".." climbs one parent: from Bob to Stage0, then to Level1, from where Stage0 is found by
  // name.
  EXPECT_EQ(bob.Find("../../Stage0"), &stage);
  EXPECT_EQ(level.Find("Stage0/Nobody"), nullptr);
  // A missing part ends the search, although a Bob exists further down.
  EXPECT_EQ(level.Find("Nobody/Bob"), nullptr);
  EXPECT_EQ(world.FindRoot("Level1"), &level);
  // Stage0 exists but has a parent, and FindRoot looks only at objects without one.
  EXPECT_EQ(world.FindRoot("Stage0"), nullptr);
  bob.SetName("Ann");
  EXPECT_EQ(level.Find("Stage0/Ann"), &bob);
}

TEST_F(SceneObjectTest, ShownInHierarchyNeedsEveryAncestorShown) {
  SceneObject& root = world.CreateObject("root");
  SceneObject& mid = world.CreateObject("mid", &root);
  SceneObject& leaf = world.CreateObject("leaf", &mid);
  root.SetActive(false);
  // Hiding the root leaves the flags below it alone, which is why showing it again brings the leaf
  // back without touching the leaf.
  EXPECT_TRUE(leaf.activeSelf());
  EXPECT_FALSE(leaf.ActiveInHierarchy());
  EXPECT_FALSE(mid.ActiveInHierarchy());
  root.SetActive(true);
  EXPECT_TRUE(leaf.ActiveInHierarchy());
  leaf.SetActive(false);
  EXPECT_FALSE(leaf.ActiveInHierarchy());
  EXPECT_TRUE(mid.ActiveInHierarchy());
  // Moving a shown object under a hidden parent hides it in the hierarchy.
  SceneObject& hidden = world.CreateObject("hidden");
  hidden.SetActive(false);
  mid.SetParent(&hidden);
  EXPECT_FALSE(mid.ActiveInHierarchy());
}

TEST_F(SceneObjectTest, ChildrenKeepTheirOrder) {
  SceneObject& parent = world.CreateObject("parent");
  SceneObject& c0 = world.CreateObject("c0", &parent);
  SceneObject& c1 = world.CreateObject("c1", &parent);
  SceneObject& c2 = world.CreateObject("c2", &parent);
  ASSERT_EQ(parent.ChildCount(), 3);
  EXPECT_EQ(parent.Child(0), &c0);
  EXPECT_EQ(parent.Child(1), &c1);
  EXPECT_EQ(parent.Child(2), &c2);
  // An index past the end or below zero gives null, so callers may probe without checking the
  // count.
  EXPECT_EQ(parent.Child(3), nullptr);
  EXPECT_EQ(parent.Child(-1), nullptr);

  c1.SetParent(nullptr);
  EXPECT_EQ(c1.parent(), nullptr);
  ASSERT_EQ(parent.ChildCount(), 2);
  EXPECT_EQ(parent.Child(1), &c2);
  // A reattached child goes to the end: c1 is now at index 2, not back at its old index 1.
  c1.SetParent(&parent);
  EXPECT_EQ(parent.Child(2), &c1);
}

TEST_F(SceneObjectTest, AttachingUnderOwnDescendantIsRefused) {
  SceneObject& a = world.CreateObject("a");
  SceneObject& b = world.CreateObject("b", &a);
  const int errors = Log::ErrorCount();
  // Accepting this would close a ring of a and b, and a walk up the parents would never reach a
  // root. The call logs one error and changes neither object.
  a.SetParent(&b);
  EXPECT_EQ(Log::ErrorCount(), errors + 1);
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_EQ(b.parent(), &a);
  a.SetParent(&a);
  EXPECT_EQ(a.parent(), nullptr);
}

TEST_F(SceneObjectTest, WorldPlacementComposesThroughParents) {
  SceneObject& parent = world.CreateObject("parent");
  parent.SetLocalPosition({1, 2, 3});
  parent.SetLocalRotation(Euler(0, 90, 0));
  parent.SetLocalScale(Vec3{2.0f});
  SceneObject& child = world.CreateObject("child", &parent);
  child.SetLocalPosition({1, 0, 0});
  child.SetLocalRotation(Euler(0, 90, 0));
  child.SetLocalScale({1, 0.5f, 3});

  // Local +x, scaled by 2, turned by the parent's +90 about y, lands on world -z.
  ExpectVec(child.position(), {1, 2, 1});
  EXPECT_TRUE(SameRotation(child.rotation(), Euler(0, 180, 0)));
  // Scales multiply per axis: 2 * 1, 2 * 0.5 and 2 * 3. The parent's scale is uniform, so the
  // child's turn does not mix the axes.
  ExpectVec(child.lossyScale(), {2, 1, 6});
  ExpectVec(child.forward(), {0, 0, -1});

  // Setting the world position has to undo the parent: (5, 0, 3) - (1, 2, 3) is (4, -2, 0), turned
  // back by 90 about y it is (0, -2, 4), and divided by the scale of 2 it is (0, -1, 2).
  child.SetPosition({5, 0, 3});
  ExpectVec(child.position(), {5, 0, 3});
  ExpectVec(child.localPosition(), {0, -1, 2});
  child.SetRotation(Euler(0, -90, 0));
  EXPECT_TRUE(SameRotation(child.rotation(), Euler(0, -90, 0)));
  // The parent already turns +90, so reaching -90 takes a local turn of -180, which is the same
  // rotation as +180.
  EXPECT_TRUE(SameRotation(child.localRotation(), Euler(0, 180, 0)));
}

TEST_F(SceneObjectTest, DetachAndAttachKeepTheWorldPlacement) {
  SceneObject& parent = world.CreateObject("parent");
  parent.SetLocalPosition({1, 2, 3});
  parent.SetLocalRotation(Euler(0, 90, 0));
  parent.SetLocalScale(Vec3{2.0f});
  SceneObject& child = world.CreateObject("child", &parent);
  child.SetLocalPosition({1, 0, 0});
  child.SetLocalRotation(Euler(10, 0, 0));

  const Vec3 pos = child.position();
  const Quat rot = child.rotation();
  // With no parent left, the local values must take over what the parent contributed, including
  // its scale of 2.
  child.SetParent(nullptr);
  ExpectVec(child.position(), pos);
  EXPECT_TRUE(SameRotation(child.rotation(), rot));
  ExpectVec(child.lossyScale(), Vec3{2.0f});

  SceneObject& other = world.CreateObject("other");
  other.SetLocalPosition({-4, 0, 0});
  other.SetLocalRotation(Euler(0, -30, 0));
  other.SetLocalScale(Vec3{0.5f});
  // The new parent scales by 0.5, so the child's local scale has to become 4 for the world scale
  // to stay 2.
  child.SetParent(&other);
  ExpectVec(child.position(), pos);
  EXPECT_TRUE(SameRotation(child.rotation(), rot));
  ExpectVec(child.lossyScale(), Vec3{2.0f});

  // Without keepWorld the local placement stays and the world one follows the new parent.
  const Vec3 local = child.localPosition();
  // keepWorld is true by default, as the two calls above rely on. Passing false leaves the local
  // values untouched, so the object moves in the world.
  child.SetParent(&parent, false);
  ExpectVec(child.localPosition(), local);
}

TEST_F(SceneObjectTest, SetForwardAndLookAtTurnInWorldSpace) {
  SceneObject& parent = world.CreateObject("parent");
  parent.SetLocalRotation(Euler(0, 90, 0));
  SceneObject& o = world.CreateObject("o", &parent);
  o.SetLocalPosition({0, 0, 1});  // world (1, 0, 0)

  // The parent's yaw already points local forward at world +x, so the local rotation must cancel
  // it for forward to become world +z.
  o.SetForward({0, 0, 1});
  ExpectVec(o.forward(), kForward);
  EXPECT_NEAR(o.right().y, 0.0f, kEps);
  const Quat before = o.rotation();
  // A zero vector has no direction, so the object keeps the rotation it had.
  o.SetForward(Vec3{0.0f});
  EXPECT_TRUE(SameRotation(o.rotation(), before));

  o.LookAt({1, 0, -5});
  ExpectVec(o.forward(), {0, 0, -1});
  // From (1, 0, 0) to (4, 4, 0) the offset is (3, 4, 0), of length 5, so forward becomes (0.6,
  // 0.8, 0).
  o.LookAt({4, 4, 0});
  ExpectVec(o.forward(), glm::normalize(Vec3{3, 4, 0}));
}

TEST_F(SceneObjectTest, NonFinitePlacementIsRefused) {
  SceneObject& o = world.CreateObject("o");
  o.SetLocalPosition({1, 2, 3});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int errors = Log::ErrorCount();
  o.SetLocalPosition({nan, 0, 0});
  o.SetRotation(Quat{nan, 0, 0, 0});
  // One bad component refuses the whole vector: the zeros beside the infinity are not stored
  // either, and the scale stays 1.
  o.SetLocalScale({0, std::numeric_limits<float>::infinity(), 0});
  EXPECT_EQ(Log::ErrorCount(), errors + 3);
  ExpectVec(o.position(), {1, 2, 3});
  // No valid rotation was set before, so the refused call leaves the identity.
  EXPECT_TRUE(SameRotation(o.rotation(), Identity()));
  ExpectVec(o.lossyScale(), Vec3{1.0f});
}

TEST_F(SceneObjectTest, FindsComponentsOnTheObjectOrDepthFirstBelow) {
  SceneObject& root = world.CreateObject("root");
  SceneObject& a = world.CreateObject("a", &root);
  SceneObject& a1 = world.CreateObject("a1", &a);
  SceneObject& b = world.CreateObject("b", &root);
  Marker& deep = a1.AddComponent<Marker>();
  Marker& shallowLater = b.AddComponent<Marker>();
  EXPECT_EQ(root.GetComponent<Marker>(), nullptr);
  // The walk goes root, a, a1, b. The marker on a1 lies deeper than the one on b but is met first;
  // a level-by-level search would return the one on b.
  EXPECT_EQ(root.GetComponentInChildren<Marker>(), &deep);
  EXPECT_EQ(b.GetComponentInChildren<Marker>(), &shallowLater);
  EXPECT_EQ(root.GetComponentInChildren<OtherMarker>(), nullptr);
  // The object itself is searched before its children, so a marker on the root now comes ahead of
  // the deeper ones.
  Marker& own = root.AddComponent<Marker>();
  EXPECT_EQ(root.GetComponentInChildren<Marker>(), &own);
  std::vector<Marker*> all;
  root.GetComponentsInChildren(all);
  EXPECT_EQ(all, (std::vector<Marker*>{&own, &deep, &shallowLater}));
  // A component reads as its base kind too.
  EXPECT_EQ(root.GetComponent<Component>(), &own);
}

TEST_F(SceneObjectTest, DestroyRemovesTheSubtreeAtTheEndOfTheFrame) {
  SceneObject& root = world.CreateObject("root");
  SceneObject& child = world.CreateObject("child", &root);
  SceneObject& keep = world.CreateObject("keep", &root);
  root.AddComponent<StepSpy>(&log, "r");
  StepSpy& spy = child.AddComponent<StepSpy>(&log, "c");
  SceneObject& grandchild = world.CreateObject("grand", &child);
  grandchild.AddComponent<StepSpy>(&log, "g");
  const Ref<SceneObject> childRef(&child);
  const Ref<SceneObject> grandRef(&grandchild);
  const Ref<StepSpy> spyRef(&spy);
  const std::size_t before = world.ObjectCount();
  // Drops whatever was logged during the setup, so that the counts below cover only the
  // destruction.
  log.clear();

  child.Destroy();
  EXPECT_TRUE(childRef) << "still there until the frame ends";
  // The object still exists at this point, but a lookup by name must not hand out something that
  // is about to go.
  EXPECT_EQ(root.Find("child"), nullptr) << "but no longer found by name";
  world.Step(0.1f);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(grandRef);
  // References to components turn empty along with those to their objects.
  EXPECT_FALSE(spyRef);
  // Only child and grand are gone; root and keep remain.
  EXPECT_EQ(world.ObjectCount(), before - 2);
  ASSERT_EQ(root.ChildCount(), 1);
  EXPECT_EQ(root.Child(0), &keep);
  EXPECT_EQ(std::count(log.begin(), log.end(), "c.remove"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "g.remove"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "r.remove"), 0);
}

TEST_F(SceneObjectTest, DestroyingParentAndChildTogetherRemovesEachOnce) {
  SceneObject& root = world.CreateObject("root");
  SceneObject& child = world.CreateObject("child", &root);
  root.AddComponent<StepSpy>(&log, "r");
  child.AddComponent<StepSpy>(&log, "c");
  child.Destroy();
  // The child is now doomed twice, by its own call and as part of the root's subtree, and the root
  // is asked for twice as well. Each removal step must still run only once.
  root.Destroy();
  root.Destroy();
  world.Step(0.1f);
  EXPECT_EQ(std::count(log.begin(), log.end(), "r.remove"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "c.remove"), 1);
  EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST_F(SceneObjectTest, DelayedDestroyCountsScaledSeconds) {
  SceneObject& o = world.CreateObject("o");
  const Ref<SceneObject> ref(&o);
  o.Destroy(0.5f);
  for (int frame = 1; frame <= 4; ++frame) {
    world.Step(0.1f);
    // Four frames make 0.4 s, short of the delay of 0.5 s.
    ASSERT_TRUE(ref) << "frame " << frame;
  }
  world.clock().SetTimeScale(0.0f);
  // At time scale 0 these ten frames add nothing to the 0.4 s already counted. Counting real time
  // would have passed the delay here.
  for (int frame = 0; frame < 10; ++frame) world.Step(0.1f);
  EXPECT_TRUE(ref) << "frozen time does not count";
  world.clock().SetTimeScale(1.0f);
  // The fifth counted frame brings the total to 0.5 s, and the object goes within that same frame.
  world.Step(0.1f);
  EXPECT_FALSE(ref);
}

TEST_F(SceneObjectTest, DestroyImmediateDuringARemovalStepIsSafe) {
  // A removal step that removes another doomed object at once must not leave the frame's
  // destruction pass holding a dangling object.
  SceneObject& a = world.CreateObject("a");
  SceneObject& b = world.CreateObject("b");
  SceneObject& bChild = world.CreateObject("bChild", &b);
  StepSpy& spyA = a.AddComponent<StepSpy>(&log, "a");
  b.AddComponent<StepSpy>(&log, "b");
  bChild.AddComponent<StepSpy>(&log, "bc");
  SceneObject* bp = &b;
  // When this runs, b is already doomed and waiting in the same pass. Removing it at once also
  // takes bChild, so the pass must not visit either of them again.
  spyA.onRemove = [this, bp](StepSpy&) { world.DestroyImmediate(bp); };
  a.Destroy();
  b.Destroy();
  world.Step(0.1f);
  EXPECT_EQ(world.ObjectCount(), 0u);
  // Exactly one step each: not skipped because of the early removal, and not repeated when the
  // pass gets to b.
  EXPECT_EQ(std::count(log.begin(), log.end(), "b.remove"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "bc.remove"), 1);
}

TEST_F(SceneObjectTest, OnlyRootsCanBeKeptAcrossReloads) {
  SceneObject& root = world.CreateObject("root");
  SceneObject& child = world.CreateObject("child", &root);
  const int warnings = Log::WarningCount();
  // The child is refused with a warning and stays unmarked, since it belongs to a parent that is
  // not kept.
  child.KeepAcrossReloads();
  EXPECT_EQ(Log::WarningCount(), warnings + 1);
  EXPECT_FALSE(child.Kept());
  root.KeepAcrossReloads();
  EXPECT_TRUE(root.Kept());
}

TEST_F(SceneObjectTest, MainCameraIsTheFirstShownCamera) {
  EXPECT_EQ(world.MainCamera(), nullptr);
  SceneObject& rig = world.CreateObject("rig");
  SceneObject& first = world.CreateObject("first", &rig);
  SceneObject& second = world.CreateObject("second");
  Camera& cam1 = first.AddComponent<Camera>();
  Camera& cam2 = second.AddComponent<Camera>();
  EXPECT_EQ(world.MainCamera(), &cam1);
  // Hides the first camera through its parent while its own object's flag stays on, so the choice
  // must go by the whole hierarchy.
  rig.SetActive(false);
  EXPECT_EQ(world.MainCamera(), &cam2);
  // Shows the first camera again, so that the switch to the second one below can come only from
  // the destruction.
  rig.SetActive(true);
  first.Destroy();
  world.Step(0.1f);
  EXPECT_EQ(world.MainCamera(), &cam2);
  second.SetActive(false);
  // The one camera left is hidden, and the answer is null, not a hidden camera.
  EXPECT_EQ(world.MainCamera(), nullptr);
}

}  // namespace
}  // namespace engine
