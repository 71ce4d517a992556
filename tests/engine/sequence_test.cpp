// Timed sequences: when each kind of wait resumes, the order of resumption, stopping, and the
// only two things that end a sequence early (its owner's removal or hiding).
#include "engine/sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/log.h"
#include "engine/world.h"
#include "support/step_spy.h"

namespace engine {
namespace {

using engine_test::StepLog;
using engine_test::StepSpy;
using engine_test::Take;

constexpr float kFrame = 0.1f;
// Zero can stand for "not yet", because the first Step is frame 1 and no resumption can report
// frame 0.
constexpr std::uint64_t kNever = 0;

// Frame waits take no duration, so `seconds` is ignored for them; this lets one table of cases
// drive all three kinds.
detail::WaitAwaiter Wait(WaitKind kind, double seconds) {
  switch (kind) {
    case WaitKind::scaled: return WaitScaled(seconds);
    case WaitKind::real: return WaitReal(seconds);
    default: return WaitFrame();
  }
}

Sequence WaitThenNoteFrame(WaitKind kind, double seconds, std::uint64_t* resumedAt) {
  // The parameters live in the coroutine's own frame across this wait, but what `resumedAt` points
  // to does not, so the caller's variable must still exist when the sequence resumes.
  co_await Wait(kind, seconds);
  *resumedAt = World::Current().clock().frame();
}

// Writes `name` and the pass number at each pass, waiting `seconds` of scaled time between.
Sequence Ticker(StepLog* out, std::string name, double seconds, int passes) {
  // The first pass runs inside StartSequence, before any Step, so the first line appears at once.
  // Each pass ends in a wait, the last included: with 2 passes the log gets a0, a1 and a.end, the
  // end coming two full waits after the start.
  for (int i = 0; i < passes; ++i) {
    out->push_back(name + std::to_string(i));
    co_await WaitScaled(seconds);
  }
  out->push_back(name + ".end");
}

class SequenceTest : public ::testing::Test {
 protected:
  StepLog log;  // what the sequences write; outlives the world and so the sequences
  World world;
  StepSpy& Spy(const char* name, SceneObject* parent = nullptr) {
    return world.CreateObject(name, parent).AddComponent<StepSpy>(nullptr, name);
  }
  int Count(const std::string& line) const { return static_cast<int>(std::count(log.begin(), log.end(), line)); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kFrame);
  }
};

struct ResumeCase {
  const char* name;
  WaitKind kind;
  double seconds;
  float timeScale;
  std::uint64_t expectedFrame;  // kNever: still waiting after 50 frames
};

class SequenceResumeFrame : public SequenceTest, public ::testing::WithParamInterface<ResumeCase> {};

// The time scale is set before the sequence starts, so the whole wait runs at one speed. What is
// checked is the frame number the coroutine itself noted, not the number of loop passes.
TEST_P(SequenceResumeFrame, ResumesInTheExpectedFrame) {
  const ResumeCase& c = GetParam();
  StepSpy& spy = Spy("owner");
  world.clock().SetTimeScale(c.timeScale);
  std::uint64_t resumedAt = kNever;
  // Begun before frame 1, with frames of 0.1 s.
  const SequenceHandle h = spy.StartSequence(WaitThenNoteFrame(c.kind, c.seconds, &resumedAt));
  ASSERT_TRUE(h);
  // Stepping stops once a frame is noted, so the IsRunning check below sees the sequence in the
  // very frame it finished. A case that must never resume gets all 50 frames, 5 s of real time
  // against a wait of 0.25 s.
  for (int i = 0; i < 50 && resumedAt == kNever; ++i) world.Step(kFrame);
  EXPECT_EQ(resumedAt, c.expectedFrame);
  EXPECT_EQ(world.IsRunning(h), c.expectedFrame == kNever);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, SequenceResumeFrame,
    ::testing::Values(ResumeCase{"scaled", WaitKind::scaled, 0.25, 1.0f, 3},
                      ResumeCase{"scaledExactFrames", WaitKind::scaled, 0.3, 1.0f, 3},
                      ResumeCase{"scaledHalfSpeed", WaitKind::scaled, 0.25, 0.5f, 5},
                      ResumeCase{"scaledFrozen", WaitKind::scaled, 0.25, 0.0f, kNever},
                      ResumeCase{"scaledZero", WaitKind::scaled, 0.0, 1.0f, 1},
                      ResumeCase{"scaledZeroFrozen", WaitKind::scaled, 0.0, 0.0f, 1},
                      ResumeCase{"scaledNaN", WaitKind::scaled, std::nan(""), 1.0f, 1},
                      ResumeCase{"real", WaitKind::real, 0.25, 1.0f, 3},
                      ResumeCase{"realFrozen", WaitKind::real, 0.25, 0.0f, 3},
                      ResumeCase{"frame", WaitKind::frame, 0.0, 1.0f, 1},
                      ResumeCase{"frameFrozen", WaitKind::frame, 0.0, 0.0f, 1}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, ScaledWaitStandsStillWhileFrozenAndGoesOnAfter) {
  StepSpy& spy = Spy("owner");
  std::uint64_t resumedAt = kNever;
  spy.StartSequence(WaitThenNoteFrame(WaitKind::scaled, 0.25, &resumedAt));
  Frames(2);  // 0.2 s of the 0.25
  world.clock().SetTimeScale(0.0f);
  Frames(10);
  EXPECT_EQ(resumedAt, kNever);
  world.clock().SetTimeScale(1.0f);
  world.Step(kFrame);
  // Frozen frames still count as frames: 2 + 10 + 1 = 13. The 0.2 s waited before the freeze is
  // kept, so one more frame brings it to 0.3 s and past 0.25.
  EXPECT_EQ(resumedAt, 13u);
}

TEST_F(SequenceTest, FrameWaitNeverCompletesInTheFrameItBegan) {
  StepSpy& a = Spy("a");
  std::uint64_t fromFrameStep = kNever;
  std::uint64_t fromSequence = kNever;
  world.Step(kFrame);
  // Begun in frame 2's frame step, before its sequence phase.
  a.onFrame = [&](StepSpy& self) {
    self.onFrame = nullptr;
    self.StartSequence(WaitThenNoteFrame(WaitKind::frame, 0, &fromFrameStep));
  };
  // Begun in frame 2's sequence phase, by another sequence.
  auto starter = [](StepSpy* spy, std::uint64_t* out) -> Sequence {
    co_await WaitFrame();
    spy->StartSequence(WaitThenNoteFrame(WaitKind::frame, 0, out));
  };
  // Started between frames 1 and 2, so its own wait ends in frame 2, and the inner sequence begins
  // while that frame's sequences are being resumed. It must still wait for frame 3 and not be
  // picked up by the pass already under way.
  a.StartSequence(starter(&a, &fromSequence));
  world.Step(kFrame);
  EXPECT_EQ(fromFrameStep, kNever);
  EXPECT_EQ(fromSequence, kNever);
  world.Step(kFrame);
  EXPECT_EQ(fromFrameStep, 3u);
  EXPECT_EQ(fromSequence, 3u);
}

TEST_F(SequenceTest, SequencesResumeInTheOrderTheyWereStarted) {
  // Components made C, A, B; sequences started A, B, C.
  StepSpy& c = Spy("C");
  StepSpy& a = Spy("A");
  StepSpy& b = Spy("B");
  // All three wait equally long and come due in the same frame, so only the order of starting can
  // decide the order of the log; the order in which the components were made would give c, a, b.
  a.StartSequence(Ticker(&log, "a", 0.2, 2));
  b.StartSequence(Ticker(&log, "b", 0.2, 2));
  c.StartSequence(Ticker(&log, "c", 0.2, 2));
  EXPECT_EQ(Take(log), (StepLog{"a0", "b0", "c0"}));
  world.Step(kFrame);
  EXPECT_TRUE(log.empty());
  world.Step(kFrame);
  EXPECT_EQ(Take(log), (StepLog{"a1", "b1", "c1"}));
  // A later start that comes due in the same frame still goes after them.
  StepSpy& d = Spy("D");
  // Started after frame 2 with a wait of 0.2 s, so it is due in frame 4, together with the second
  // waits that a, b and c began in frame 2.
  d.StartSequence(Ticker(&log, "d", 0.2, 1));
  // Drops the "d0" written by the first pass, so that the empty check after the next frame is
  // about resumptions only.
  Take(log);
  world.Step(kFrame);
  EXPECT_TRUE(log.empty());
  world.Step(kFrame);
  EXPECT_EQ(Take(log), (StepLog{"a.end", "b.end", "c.end", "d.end"}));
}

// Counts destructor runs. Destroying a suspended coroutine destroys the locals in its frame, so
// the count tells whether the frame was really freed and not merely left unresumed.
struct DestroyCounter {
  int* count;
  ~DestroyCounter() { ++*count; }
};

Sequence HoldsALocal(StepLog* out, int* destroyed) {
  DestroyCounter guard{destroyed};
  co_await WaitFrame();
  out->push_back("pass1");
  co_await WaitScaled(10.0);
  out->push_back("never");
}

TEST_F(SequenceTest, StoppingEndsASequenceAndIsHarmlessOtherwise) {
  StepSpy& spy = Spy("owner");
  int destroyed = 0;
  const SequenceHandle h = spy.StartSequence(HoldsALocal(&log, &destroyed));
  const SequenceHandle other = spy.StartSequence(Ticker(&log, "t", 0.1, 1000));
  ASSERT_TRUE(h);
  world.Step(kFrame);
  EXPECT_TRUE(spy.IsRunning(h));
  spy.StopSequence(h);
  EXPECT_FALSE(spy.IsRunning(h));
  EXPECT_EQ(destroyed, 1) << "the coroutine's locals go with it";
  // 200 frames are 20 s, twice the 10 s wait the stopped sequence was in, so it would have written
  // "never" by now had it survived.
  Frames(200);
  EXPECT_EQ(Count("never"), 0);

  // A finished one, one that never started, and the same one again.
  int ignored = 0;
  // With no wait in its body, this one runs to its end inside StartSequence, so there is nothing
  // left to refer to and the handle comes back empty.
  const SequenceHandle finished = spy.StartSequence([](int* n) -> Sequence {
    ++*n;
    co_return;
  }(&ignored));
  EXPECT_FALSE(finished) << "done in its first pass";
  spy.StopSequence(finished);
  spy.StopSequence(SequenceHandle{});
  spy.StopSequence(h);
  const SequenceHandle unknown{987654};
  spy.StopSequence(unknown);
  EXPECT_TRUE(spy.IsRunning(other));
  // Only the ticker is left: it has 1000 passes and just 201 frames have gone by. None of the
  // stops above may touch it.
  EXPECT_EQ(world.LiveSequenceCount(), 1u);
}

Sequence StopsItself(StepSpy* spy, StepLog* out, SequenceHandle* self) {
  // This wait is needed: during the first pass StartSequence has not returned yet, so `*self`
  // would still be an empty handle.
  co_await WaitFrame();
  spy->StopSequence(*self);
  out->push_back("after stop");  // runs on to its next wait
  co_await WaitFrame();
  out->push_back("never");
}

TEST_F(SequenceTest, ASequenceCanStopItself) {
  StepSpy& spy = Spy("owner");
  SequenceHandle self;
  // The sequence gets the address of the handle, not its value, since the value exists only once
  // this assignment is done.
  self = spy.StartSequence(StopsItself(&spy, &log, &self));
  Frames(3);
  EXPECT_FALSE(spy.IsRunning(self));
  EXPECT_EQ(Count("after stop"), 1);
  EXPECT_EQ(Count("never"), 0);
  EXPECT_EQ(world.LiveSequenceCount(), 0u);
}

TEST_F(SequenceTest, StartingOnAHiddenObjectIsRefusedWithAWarning) {
  SceneObject& parent = world.CreateObject("parent");
  StepSpy& spy = Spy("owner", &parent);
  // Only the parent is hidden; the owner's own flag stays on. Being hidden through an ancestor is
  // enough for the refusal.
  parent.SetActive(false);
  // The logger's count is not reset for each test, so it is compared with its value just before
  // the call.
  const int warnings = Log::WarningCount();
  const SequenceHandle h = spy.StartSequence(Ticker(&log, "t", 0.1, 3));
  EXPECT_FALSE(h);
  EXPECT_EQ(Log::WarningCount(), warnings + 1);
  EXPECT_TRUE(log.empty()) << "the first pass did not run";
  EXPECT_EQ(world.LiveSequenceCount(), 0u);
}

TEST_F(SequenceTest, HidingTheOwnerOrAnAncestorEndsItForGood) {
  SceneObject& parent = world.CreateObject("parent");
  StepSpy& spy = Spy("owner", &parent);
  StepSpy& bystander = Spy("bystander");
  const SequenceHandle h = spy.StartSequence(Ticker(&log, "t", 0.1, 100));
  const SequenceHandle other = bystander.StartSequence(Ticker(&log, "b", 0.1, 100));
  world.Step(kFrame);
  parent.SetActive(false);
  // Checked before any further Step: hiding ends the sequence at once, not at its next resumption.
  EXPECT_FALSE(spy.IsRunning(h));
  parent.SetActive(true);
  Frames(3);
  EXPECT_FALSE(spy.IsRunning(h)) << "showing again does not resume it";
  // t0 came at the start and t1 in frame 1, so t2 is the next line it would have written.
  EXPECT_EQ(Count("t2"), 0);
  EXPECT_TRUE(bystander.IsRunning(other));
}

Sequence HidesItsOwnObject(StepSpy* spy, StepLog* out) {
  co_await WaitFrame();
  // The coroutine is running while it hides its owner, so it cannot be torn down here; it carries
  // on to its next wait and ends there.
  spy->object().SetActive(false);
  out->push_back("after hide");
  co_await WaitFrame();
  out->push_back("never");
}

TEST_F(SequenceTest, HidingItsOwnObjectEndsItAtItsNextWait) {
  StepSpy& spy = Spy("owner");
  const SequenceHandle h = spy.StartSequence(HidesItsOwnObject(&spy, &log));
  world.Step(kFrame);
  EXPECT_FALSE(spy.IsRunning(h));
  spy.object().SetActive(true);
  Frames(2);
  EXPECT_EQ(Count("after hide"), 1);
  EXPECT_EQ(Count("never"), 0);
}

TEST_F(SequenceTest, DestroyingTheOwnerEndsItAfterTheFrame) {
  StepSpy& spy = Spy("owner");
  int destroyed = 0;
  const SequenceHandle h = spy.StartSequence(HoldsALocal(&log, &destroyed));
  // Destroy only marks the object; it and its sequences go when the next Step ends.
  spy.object().Destroy();
  EXPECT_TRUE(world.IsRunning(h)) << "the owner lives until the end of the frame";
  world.Step(kFrame);
  EXPECT_FALSE(world.IsRunning(h));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(world.LiveSequenceCount(), 0u);
}

TEST_F(SequenceTest, NothingElseCancelsASequence) {
  StepSpy& spy = Spy("owner");
  StepSpy& other = Spy("other");
  SceneObject& newParent = world.CreateObject("newParent");
  const SequenceHandle h = spy.StartSequence(Ticker(&log, "t", 0.5, 3));
  const SequenceHandle otherSeq = other.StartSequence(Ticker(&log, "o", 0.1, 100));
  world.clock().SetTimeScale(0.0f);
  // Three seconds of real time pass while scaled time stands still, so the 0.5 s wait makes no
  // progress but is not dropped either.
  Frames(30);
  spy.object().SetParent(&newParent);
  other.StopSequence(otherSeq);
  other.object().Destroy();
  // Carries out the removal of `other`, still with time frozen, before `h` is checked.
  world.Step(kFrame);
  EXPECT_TRUE(world.IsRunning(h));
  world.clock().SetTimeScale(1.0f);
  // Three waits of 0.5 s at 0.1 s a frame take exactly 15 frames; nothing counted during the
  // freeze may shorten them.
  Frames(15);
  EXPECT_FALSE(world.IsRunning(h));
  EXPECT_EQ(Count("t.end"), 1) << "it ran to its end";
}

TEST_F(SequenceTest, AFailingSequenceEndsWithAnError) {
  StepSpy& spy = Spy("owner");
  // The lambda captures nothing and takes the log as a parameter: the closure is gone after this
  // statement, while the suspended coroutine keeps its parameters.
  const SequenceHandle h = spy.StartSequence([](StepLog* out) -> Sequence {
    co_await WaitFrame();
    out->push_back("before");
    throw std::runtime_error("broken");
  }(&log));
  const SequenceHandle healthy = spy.StartSequence(Ticker(&log, "t", 0.1, 100));
  const int errors = Log::ErrorCount();
  Frames(2);
  // Exactly one error over two frames: the exception is caught and logged once, does not escape
  // from Step, and leaves the owner's other sequence running.
  EXPECT_EQ(Log::ErrorCount(), errors + 1);
  EXPECT_FALSE(world.IsRunning(h));
  EXPECT_TRUE(world.IsRunning(healthy));
}

}  // namespace
}  // namespace engine
