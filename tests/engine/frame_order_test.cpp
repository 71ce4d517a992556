// The five component steps in the order of one frame, deferred creation, and the reload of
// the main scene at the end of the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "engine/world.h"
#include "support/step_spy.h"

namespace engine {
namespace {

using engine_test::StepLog;
using engine_test::StepSpy;
using engine_test::Take;

// One pass, a frame wait, a second pass.
Sequence TwoPasses(StepSpy* spy) {
  spy->Write("seq0");
  co_await WaitFrame();
  spy->Write("seq1");
}

// Tests compare the whole log, not parts of it, so an extra step fails them just as a missing or
// misplaced one does.
class FrameOrderTest : public ::testing::Test {
 protected:
  StepLog log;  // before the world: its removal steps write here
  World world;
};

TEST_F(FrameOrderTest, OneFrameRunsTheStepsInOrder) {
  SceneObject& a = world.CreateObject("a");
  SceneObject& b = world.CreateObject("b");
  StepSpy& spyA = a.AddComponent<StepSpy>(&log, "A");
  StepSpy& spyB = b.AddComponent<StepSpy>(&log, "B");
  // Fixed steps are asked for here; the tests that leave this flag alone expect no fixed entries
  // in their logs.
  spyA.recordFixed = spyB.recordFixed = true;
  // Take hands over the entries so far and empties the log, so each check covers what happened
  // since the last one. Outside a batch the creation step runs as soon as the component is added.
  EXPECT_EQ(Take(log), (StepLog{"A.create", "B.create"}));

  spyA.StartSequence(TwoPasses(&spyA));
  EXPECT_EQ(Take(log), (StepLog{"A.seq0"})) << "the first pass runs inside the start";

  // Advancing by exactly one fixed step gives one fixed entry per spy in this frame, which keeps
  // the expected list exact.
  world.Step(world.clock().fixedStep());
  // The frame goes phase by phase over all objects, not object by object. The waiting sequence
  // resumes after all frame steps and before the evaluate steps.
  EXPECT_EQ(Take(log), (StepLog{"A.first", "B.first", "A.fixed", "B.fixed", "A.frame", "B.frame",
                                "A.seq1", "A.evaluate", "B.evaluate", "A.late", "B.late"}));

  // Destroyed in a frame step: the object still gets the rest of this frame, then goes.
  spyB.onFrame = [&](StepSpy&) { a.Destroy(); };
  world.Step(world.clock().fixedStep());
  EXPECT_EQ(Take(log), (StepLog{"A.fixed", "B.fixed", "A.frame", "B.frame", "A.evaluate",
                                "B.evaluate", "A.late", "B.late", "A.remove"}));
  // The callback refers to the object a, which has now been removed, so it must be cleared before
  // B gets another frame step.
  spyB.onFrame = nullptr;
  world.Step(world.clock().fixedStep());
  EXPECT_EQ(Take(log), (StepLog{"B.fixed", "B.frame", "B.evaluate", "B.late"}));
}

// Between BeginCreation and EndCreation the components exist but their creation steps are held
// back. The first component can therefore find a sibling object that was made after it.
TEST_F(FrameOrderTest, CreationStepsWaitForTheWholeBatch) {
  SceneObject* seenSibling = nullptr;
  world.BeginCreation();
  SceneObject& root = world.CreateObject("root");
  StepSpy& first = root.AddComponent<StepSpy>(&log, "first");
  first.onCreate = [&](StepSpy&) { seenSibling = root.Find("late"); };
  SceneObject& late = world.CreateObject("late", &root);
  late.AddComponent<StepSpy>(&log, "late");
  EXPECT_TRUE(log.empty());
  world.EndCreation();
  EXPECT_EQ(Take(log), (StepLog{"first.create", "late.create"}));
  EXPECT_EQ(seenSibling, &late);
}

// Closing the inner batch runs nothing. When the outer one closes, the steps follow the order in
// which the components were added: level, bob, then prop, which came after the inner batch had
// closed.
TEST_F(FrameOrderTest, NestedBatchesCreateWithTheOutermost) {
  // A template placing another template's instance: the inner instance's fields (overrides)
  // are bound after the inner batch closes, so nothing is created before the outer one closes.
  world.BeginCreation();
  SceneObject& level = world.CreateObject("level");
  level.AddComponent<StepSpy>(&log, "level");
  world.BeginCreation();
  SceneObject& bob = world.CreateObject("bob", &level);
  bob.AddComponent<StepSpy>(&log, "bob");
  world.EndCreation();
  EXPECT_TRUE(log.empty());
  world.CreateObject("prop", &level).AddComponent<StepSpy>(&log, "prop");
  world.EndCreation();
  EXPECT_EQ(Take(log), (StepLog{"level.create", "bob.create", "prop.create"}));
}

TEST_F(FrameOrderTest, ObjectsRemovedInsideABatchAreNeverCreated) {
  // A failed instantiation removes its partial objects before the batch closes.
  world.BeginCreation();
  SceneObject& partial = world.CreateObject("partial");
  partial.AddComponent<StepSpy>(&log, "p");
  world.CreateObject("child", &partial).AddComponent<StepSpy>(&log, "pc");
  // This takes the child along with its parent. Neither spy was created, so neither gets a removal
  // step: the log below holds the survivor's creation alone, and the next frame shows no trace of
  // them.
  world.DestroyImmediate(&partial);
  SceneObject& survivor = world.CreateObject("survivor");
  survivor.AddComponent<StepSpy>(&log, "s");
  world.EndCreation();
  EXPECT_EQ(Take(log), (StepLog{"s.create"}));
  EXPECT_EQ(world.ObjectCount(), 1u);
  world.Step(0.1f);
  EXPECT_EQ(Take(log), (StepLog{"s.first", "s.frame", "s.evaluate", "s.late"}));
}

// N's creation step runs at once, in the middle of A's frame step, but N gets none of the later
// phases of that frame. Its first step opens the next one, so a component has had its first step
// before its other frame phases.
TEST_F(FrameOrderTest, ComponentAddedDuringAFrameStartsNextFrame) {
  SceneObject& a = world.CreateObject("a");
  StepSpy& spyA = a.AddComponent<StepSpy>(&log, "A");
  world.Step(0.1f);
  Take(log);

  spyA.onFrame = [&](StepSpy& self) {
    self.onFrame = nullptr;
    world.CreateObject("n").AddComponent<StepSpy>(&log, "N");
  };
  world.Step(0.1f);
  EXPECT_EQ(Take(log), (StepLog{"A.frame", "N.create", "A.evaluate", "A.late"}));
  world.Step(0.1f);
  EXPECT_EQ(Take(log),
            (StepLog{"N.first", "A.frame", "N.frame", "A.evaluate", "N.evaluate", "A.late", "N.late"}));
}

TEST_F(FrameOrderTest, HiddenObjectsGetNoStepsUntilShown) {
  SceneObject& parent = world.CreateObject("parent");
  SceneObject& o = world.CreateObject("o", &parent);
  // Hidden before the component is added, so the spy starts its life under an inactive parent.
  parent.SetActive(false);
  o.AddComponent<StepSpy>(&log, "O");
  EXPECT_EQ(Take(log), (StepLog{"O.create"})) << "creation does not wait for showing";
  world.Step(0.1f);
  world.Step(0.1f);
  EXPECT_TRUE(log.empty());

  // The first step was put off while hidden, not skipped, and comes with the first frame in which
  // the object is shown.
  parent.SetActive(true);
  world.Step(0.1f);
  EXPECT_EQ(Take(log), (StepLog{"O.first", "O.frame", "O.evaluate", "O.late"}));

  o.SetActive(false);
  world.Step(0.1f);
  EXPECT_TRUE(log.empty());
  o.SetActive(true);
  world.Step(0.1f);
  EXPECT_EQ(Take(log), (StepLog{"O.frame", "O.evaluate", "O.late"})) << "first frame only once";

  // Removal steps run for hidden objects too.
  parent.SetActive(false);
  // Destroy takes effect at the end of a frame, so the step below is needed before the removal
  // entry appears.
  parent.Destroy();
  world.Step(0.1f);
  EXPECT_EQ(Take(log), (StepLog{"O.remove"}));
}

// H becomes visible while the frame steps are running. It must not join halfway with evaluate and
// late, because its first step has not run yet, so it waits for the whole next frame.
TEST_F(FrameOrderTest, ShownMidFrameWaitsForTheNextFirstFramePhase) {
  SceneObject& hidden = world.CreateObject("hidden");
  hidden.SetActive(false);
  hidden.AddComponent<StepSpy>(&log, "H");
  SceneObject& a = world.CreateObject("a");
  StepSpy& spyA = a.AddComponent<StepSpy>(&log, "A");
  world.Step(0.1f);
  Take(log);
  spyA.onFrame = [&](StepSpy& self) {
    self.onFrame = nullptr;
    hidden.SetActive(true);
  };
  world.Step(0.1f);
  EXPECT_EQ(Take(log), (StepLog{"A.frame", "A.evaluate", "A.late"}));
  world.Step(0.1f);
  // H was added before A and runs ahead of it in each phase, although it started a frame later.
  // The order follows creation, not the moment of showing.
  EXPECT_EQ(Take(log), (StepLog{"H.first", "H.frame", "A.frame", "H.evaluate", "A.evaluate", "H.late",
                                "A.late"}));
}

// Steps come from the class that declares them, also through a base class of the game's.
class FrameCounter : public Component {
 public:
  int frames = 0;
  void OnFrame() override { ++frames; }
};
// Adds nothing of its own, so OnFrame is found through the base class or not at all.
class DerivedCounter : public FrameCounter {};

// The leaf's own active flag is not touched here; whether it runs depends on its ancestors. The
// counter goes 1 when shown, stays 1 under the hidden parent, then 2 once that parent is shown and
// 3 after moving out.
TEST_F(FrameOrderTest, StepsDeclaredInABaseClassRunAndMovesUnderHiddenParentsStopThem) {
  SceneObject& shown = world.CreateObject("shown");
  SceneObject& hidden = world.CreateObject("hidden");
  hidden.SetActive(false);
  SceneObject& o = world.CreateObject("o", &shown);
  SceneObject& leaf = world.CreateObject("leaf", &o);
  DerivedCounter& counter = leaf.AddComponent<DerivedCounter>();
  world.Step(0.1f);
  EXPECT_EQ(counter.frames, 1);

  // The move is made one level above the leaf, so the change has to reach descendants as well as
  // the moved object.
  o.SetParent(&hidden);
  EXPECT_FALSE(leaf.ActiveInHierarchy());
  world.Step(0.1f);
  EXPECT_EQ(counter.frames, 1) << "under a hidden parent";
  hidden.SetActive(true);
  EXPECT_TRUE(leaf.ActiveInHierarchy());
  world.Step(0.1f);
  EXPECT_EQ(counter.frames, 2);
  o.SetParent(nullptr);
  // Hiding the former parent must have no effect on o and the leaf, since o is a root by now.
  hidden.SetActive(false);
  EXPECT_TRUE(leaf.ActiveInHierarchy()) << "no longer under it";
  world.Step(0.1f);
  EXPECT_EQ(counter.frames, 3);
}

// Builds the main scene in code: a root "Scene" with a child, each with a spy.
class FakeTemplates : public TemplateSource {
 public:
  explicit FakeTemplates(StepLog* log) : log_(log) {}
  int loads = 0;

  SceneObject* Instantiate(World& world, const std::string& path,
                           const std::optional<Vec3>& position) override {
    // Other paths give null, the result for a template that cannot be made.
    if (path != "main.json") return nullptr;
    ++loads;
    // The batch makes both objects exist before either creation step runs.
    world.BeginCreation();
    SceneObject& root = world.CreateObject("Scene");
    if (position) root.SetPosition(*position);
    // The load number goes into the spy names, so "scene1" and "scene2" tell the old scene from
    // its replacement in the log.
    const std::string n = std::to_string(loads);
    root.AddComponent<StepSpy>(log_, "scene" + n);
    world.CreateObject("Child", &root).AddComponent<StepSpy>(log_, "child" + n);
    world.EndCreation();
    return &root;
  }

 private:
  StepLog* log_;
};

// Does not end by itself, so it stops only when something outside ends it. The reload test uses
// this to see which sequences outlive their scene.
Sequence Forever(StepSpy* spy) {
  for (;;) {
    co_await WaitFrame();
    spy->Write("tick");
  }
}

// Sets up three kinds of root: the main scene, a root marked to be kept, and a loose one that is
// not part of the scene. A reload must remove the first and the last, load the scene again, and
// leave the kept root with its spy and its running sequence.
TEST_F(FrameOrderTest, ReloadReplacesEveryRootButTheKeptOnes) {
  FakeTemplates templates(&log);
  world.SetTemplateSource(&templates);
  world.SetMainScene("main.json");
  int loadedCallbacks = 0;
  world.onSceneLoaded = [&](World&) { ++loadedCallbacks; };
  ASSERT_TRUE(world.LoadMainScene());
  SceneObject& kept = world.CreateObject("Analytics");
  kept.KeepAcrossReloads();
  StepSpy& keptSpy = kept.AddComponent<StepSpy>(&log, "kept");
  StepSpy& loose = world.CreateObject("Emoji").AddComponent<StepSpy>(&log, "emoji");
  world.Step(0.1f);
  // A Ref can be asked after the reload whether its object still exists. The plain pointer taken
  // from it next is used only while the old scene is alive.
  const Ref<SceneObject> oldScene(world.FindRoot("Scene"));
  StepSpy* oldSceneSpy = oldScene->GetComponent<StepSpy>();
  const SequenceHandle doomed = oldSceneSpy->StartSequence(Forever(oldSceneSpy));
  const SequenceHandle survives = keptSpy.StartSequence(Forever(&keptSpy));
  Take(log);

  // Asked for in a frame step: this frame finishes, then the old scene goes and a new one comes.
  loose.onFrame = [&](StepSpy& self) {
    self.onFrame = nullptr;
    world.RequestReload();
  };
  world.Step(0.1f);
  StepLog frame = Take(log);
  // The emoji spy was added last, so its late entry closes the ordinary part of the frame, and
  // what follows belongs to the reload. A set is compared because the order of removals may vary.
  const auto lateEnd = std::find(frame.begin(), frame.end(), "emoji.late");
  ASSERT_NE(lateEnd, frame.end());
  const std::set<std::string> afterLate(lateEnd + 1, frame.end());
  EXPECT_EQ(afterLate, (std::set<std::string>{"scene1.remove", "child1.remove", "emoji.remove",
                                              "scene2.create", "child2.create"}));
  // Removal order is not promised, but every removal comes before the new scene's creation.
  const auto firstCreate = std::find(lateEnd, frame.end(), "scene2.create");
  for (auto it = firstCreate; it != frame.end(); ++it) EXPECT_EQ(it->find(".remove"), std::string::npos);

  EXPECT_FALSE(oldScene);
  // The first load does not count as a reload. That is why this is 1 while the template was
  // instantiated twice and the loaded callback ran twice.
  EXPECT_EQ(world.reloadCount(), 1);
  EXPECT_EQ(templates.loads, 2);
  EXPECT_EQ(loadedCallbacks, 2);
  EXPECT_NE(world.FindRoot("Scene"), nullptr);
  EXPECT_EQ(world.FindRoot("Emoji"), nullptr);
  EXPECT_EQ(world.FindRoot("Analytics"), &kept);
  // A sequence shares the fate of the component that started it: the old scene's one has ended,
  // the kept one goes on and writes "kept.tick" in the next frame.
  EXPECT_FALSE(world.IsRunning(doomed));
  EXPECT_TRUE(world.IsRunning(survives));

  world.Step(0.1f);
  const StepLog next = Take(log);
  EXPECT_EQ(next.front(), "scene2.first");
  EXPECT_NE(std::find(next.begin(), next.end(), "kept.tick"), next.end());
  EXPECT_EQ(std::find(next.begin(), next.end(), "kept.first"), next.end()) << "kept objects go on";
}

// The newest world is the current one. Destroying an older world must not disturb that, and when
// the newest goes, the fixture's world takes over, because the one made in between is already
// gone.
TEST_F(FrameOrderTest, CurrentWorldSurvivesOutOfOrderDestruction) {
  auto first = std::make_unique<World>();
  auto second = std::make_unique<World>();
  EXPECT_EQ(World::CurrentOrNull(), second.get());
  first.reset();
  EXPECT_EQ(World::CurrentOrNull(), second.get());
  second.reset();
  EXPECT_EQ(World::CurrentOrNull(), &world);
}

}  // namespace
}  // namespace engine
