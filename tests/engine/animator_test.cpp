/*
 * Tests the Animator, a state machine that reads its states, triggers, bools and transitions from
 * a JSON definition. Game calls store triggers and bools, World::Step evaluates them and advances
 * the time, and Play changes the state at once. The first tests run one shared definition frame by
 * frame, a table then feeds in bad definitions, and the last tests load controller files through a
 * ContentLoader at creation. Errors are caught by replacing the global log sink, so a capture has
 * to live as long as the calls it watches.
 */
#include "engine/animator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content.h"
#include "engine/log.h"
#include "engine/world.h"

namespace engine {
namespace {

using nlohmann::json;

// The tests lean on the differences between the states: "cheering" is a one-shot that returns to
// "idle", "defeat" is a one-shot with nowhere to go that ignores "cheering", and "raised" gives no
// length. The transitions between "idle" and "walking" name no blend and so get the default.
// "idle" has no transition for its own trigger, which is how a trigger can stay pending.
const json kController = json::parse(R"({
  "states": [
    { "name": "idle", "length": 2.0 },
    { "name": "walking", "length": 1.0 },
    { "name": "cheering", "length": 1.0, "loop": false, "next": "idle" },
    { "name": "defeat", "length": 1.5, "loop": false, "ignores": ["cheering"] },
    { "name": "raised" }
  ],
  "triggers": ["idle", "walking", "cheering"],
  "bools": ["up"],
  "transitions": [
    { "from": "any", "trigger": "cheering", "to": "cheering", "blend": 0.2 },
    { "from": "idle", "trigger": "walking", "to": "walking" },
    { "from": "walking", "trigger": "idle", "to": "idle" },
    { "from": "any", "bool": "up", "to": "raised", "blend": 0 },
    { "from": "raised", "bool": "up", "value": false, "to": "idle", "blend": 0 }
  ],
  "start": "idle"
})");

// Shorter than the default blend of 0.15 s, so one frame after a transition the blend is still
// running.
constexpr float kFrame = 0.1f;

// Owns its text, because the sink is handed string views that need not outlive the call.
struct LogLine {
  LogLevel level;
  std::string tag;
  std::string message;
};

// Captures log lines for the test's length.
class LogCapture {
 public:
  LogCapture() {
    // The sink keeps `this`, so a capture must stay where it was built. Captures that overlap must
    // end in reverse order, as each puts back the sink it found.
    old_ = Log::SetSink([this](LogLevel level, std::string_view tag, std::string_view message) {
      lines.push_back({level, std::string(tag), std::string(message)});
    });
  }
  ~LogCapture() { Log::SetSink(old_); }
  std::vector<LogLine> lines;

 private:
  Log::Sink old_;
};

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(anim.SetController(kController));
    // Added after SetController, so nothing traced during the setup gets into `anims`. Records of
    // other types are left out.
    world.trace().AddListener([this](const json& r) {
      if (r["type"] == "anim") anims.push_back(r["op"].get<std::string>() + " " + r["name"].get<std::string>());
    });
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kFrame);
  }

  // The order of these members matters: `hero` is created in `world` and `anim` on `hero`, and
  // members are initialized in the order of declaration.
  World world;
  SceneObject& hero = world.CreateObject("Hero");
  Animator& anim = hero.AddComponent<Animator>();
  std::vector<std::string> anims;
};

TEST_F(AnimatorTest, PendingTriggerIsConsumedAtEvaluationNotAtSet) {
  EXPECT_EQ(anim.currentState(), "idle");
  anim.SetTrigger("walking");
  EXPECT_TRUE(anim.IsTriggerSet("walking"));
  EXPECT_EQ(anim.currentState(), "idle");
  Frames(1);
  EXPECT_EQ(anim.currentState(), "walking");
  EXPECT_FALSE(anim.IsTriggerSet("walking"));
  EXPECT_EQ(anim.previousState(), "idle");  // default blend 0.15 s, one 0.1 s frame in
  // The frame that takes the transition already counts towards the blend: 0.1 s of 0.15 s is about
  // 0.67. That is why the old state is still reported as the previous one.
  EXPECT_NEAR(anim.blend(), 0.1f / 0.15f, 1e-4f);
  EXPECT_EQ(anims, (std::vector<std::string>{"trigger walking", "enter walking"}));
}

TEST_F(AnimatorTest, TriggerNoTransitionTakesStaysPendingUntilOneDoes) {
  Frames(1);
  anim.SetTrigger("idle");  // no transition from idle takes "idle"
  Frames(3);
  EXPECT_EQ(anim.currentState(), "idle");
  EXPECT_TRUE(anim.IsTriggerSet("idle"));
  // Play itself leaves the pending trigger alone. The next evaluation finds "walking" with a
  // transition for "idle" and goes straight back.
  anim.Play("walking");
  Frames(1);  // the old trigger now has a transition out of walking
  EXPECT_EQ(anim.currentState(), "idle");
  EXPECT_FALSE(anim.IsTriggerSet("idle"));
}

TEST_F(AnimatorTest, ResetTriggerClearsOnlyThatTrigger) {
  // Both triggers have a transition out of "idle", so only the reset decides which one the next
  // frame takes.
  anim.SetTrigger("walking");
  anim.SetTrigger("cheering");
  anim.ResetTrigger("walking");
  EXPECT_FALSE(anim.IsTriggerSet("walking"));
  EXPECT_TRUE(anim.IsTriggerSet("cheering"));
  Frames(1);
  EXPECT_EQ(anim.currentState(), "cheering");
}

TEST_F(AnimatorTest, UnknownNamesChangeNothing) {
  Frames(2);
  const float time = anim.stateTime();
  anim.Play("flying");
  anim.SetTrigger("flying");
  anim.ResetTrigger("flying");
  anim.SetBool("flying", true);
  EXPECT_EQ(anim.currentState(), "idle");
  // An unchanged time shows that the unknown name did not restart the current state either.
  EXPECT_FLOAT_EQ(anim.stateTime(), time);
  EXPECT_FALSE(anim.IsTriggerSet("flying"));
  EXPECT_FALSE(anim.GetBool("flying"));
  EXPECT_FALSE(anim.HasState("flying"));
  EXPECT_FALSE(anim.HasTrigger("flying"));
  Frames(1);
  EXPECT_EQ(anim.currentState(), "idle");
}

TEST_F(AnimatorTest, PlayEntersAtOnceWithoutBlend) {
  Frames(3);
  anim.Play("walking");
  EXPECT_EQ(anim.currentState(), "walking");
  EXPECT_FLOAT_EQ(anim.stateTime(), 0.0f);
  // With no blend there is no state to fade from, so the previous state is empty and the blend
  // counts as complete at 1.
  EXPECT_EQ(anim.previousState(), "");
  EXPECT_FLOAT_EQ(anim.blend(), 1.0f);
}

TEST_F(AnimatorTest, OneShotReturnsToNextWhenDone) {
  anim.SetTrigger("cheering");
  Frames(1);
  ASSERT_EQ(anim.currentState(), "cheering");
  // The entry frame counts too, so this makes nine frames, or 0.9 s of the one-shot's 1 s.
  Frames(8);
  EXPECT_EQ(anim.currentState(), "cheering");
  // Two frames rather than one, because ten times 0.1 in float may fall just short of 1.0 or not;
  // the eleventh is past it either way.
  Frames(2);  // 1 s of the one-shot has played
  EXPECT_EQ(anim.currentState(), "idle");
  EXPECT_EQ(anim.previousState(), "cheering");
  EXPECT_LT(anim.blend(), 1.0f);
  Frames(2);
  EXPECT_EQ(anim.previousState(), "");
  EXPECT_FLOAT_EQ(anim.blend(), 1.0f);
}

TEST_F(AnimatorTest, IgnoredTriggerDoesNotLeaveTheStateThroughAnyStateTransitions) {
  anim.Play("defeat");
  anim.SetTrigger("cheering");
  // Thirty frames are 3 s, twice the length of "defeat". The ignored trigger is not used up in
  // that time, so it fires as soon as a state that accepts it is entered.
  Frames(30);  // a one-shot without `next` stays where it ended
  EXPECT_EQ(anim.currentState(), "defeat");
  EXPECT_TRUE(anim.IsTriggerSet("cheering"));
  anim.Play("idle");
  Frames(1);
  EXPECT_EQ(anim.currentState(), "cheering");
}

TEST_F(AnimatorTest, BoolTransitionsFollowTheValueWithoutReentering) {
  anim.SetBool("up", true);
  EXPECT_TRUE(anim.GetBool("up"));
  Frames(1);
  EXPECT_EQ(anim.currentState(), "raised");
  Frames(3);
  EXPECT_EQ(anim.currentState(), "raised");
  // The bool is still true and its transition starts from any state, "raised" included. If it
  // fired again each frame the time would start over; instead it has run for all four frames.
  EXPECT_NEAR(anim.stateTime(), 0.4f, 1e-5f);  // still the same entry, time running on
  anim.SetBool("up", false);
  Frames(1);
  EXPECT_EQ(anim.currentState(), "idle");
}

TEST_F(AnimatorTest, DisabledControllerHoldsItsTriggersAndTime) {
  // A disabled animator still stores triggers but does not evaluate them, so the trigger is taken
  // in the first frame after it is enabled again.
  anim.SetEnabled(false);
  anim.SetTrigger("walking");
  Frames(3);
  EXPECT_EQ(anim.currentState(), "idle");
  EXPECT_FLOAT_EQ(anim.stateTime(), 0.0f);
  EXPECT_TRUE(anim.IsTriggerSet("walking"));
  anim.SetEnabled(true);
  Frames(1);
  EXPECT_EQ(anim.currentState(), "walking");
}

TEST_F(AnimatorTest, FrozenTimeTakesTriggersButAdvancesNothing) {
  world.clock().SetTimeScale(0.0f);
  anim.SetTrigger("cheering");
  // Evaluation runs even with a frame time of 0, so the state changes, but the blend stays at 0
  // and the one-shot never reaches its end.
  Frames(30);
  EXPECT_EQ(anim.currentState(), "cheering");
  EXPECT_FLOAT_EQ(anim.stateTime(), 0.0f);
  EXPECT_FLOAT_EQ(anim.blend(), 0.0f);
}

TEST_F(AnimatorTest, TracesGameCallsAndTransitions) {
  std::vector<json> records;
  world.trace().AddListener([&](const json& r) { records.push_back(r); });
  anim.Play("walking");
  anim.SetBool("up", true);
  anim.SetTrigger("flying");
  // The three calls are traced at once, before any step, and the unknown trigger is recorded as
  // well, marked as unknown. Play adds no "enter" record of its own; that one comes from the
  // transition in the next frame.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["object"], "Hero");
  EXPECT_EQ(records[0]["op"], "play");
  EXPECT_EQ(records[1]["value"], true);
  EXPECT_EQ(records[2]["unknown"], true);
  Frames(1);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[3]["op"], "enter");
  EXPECT_EQ(records[3]["name"], "raised");
}

// Bad definitions: one content error naming the source, the object and the key; the
// controller is left empty and harmless.
TEST(AnimatorDefinitionTest, BadDefinitionsLeaveAnEmptyController) {
  struct Case {
    const char* definition;
    // The end of the expected message only; the loop puts the source and the object's path in
    // front.
    const char* message;
  };
  // Each definition has a single fault. 1e39 is a valid double but too large for a float, whose
  // limit is about 3.4e38, so it is refused like a negative length. The last case shows that a
  // long name from the file is cut short in the message.
  const Case cases[] = {
      {R"([1, 2])", "expected an object, got [1,2]"},
      {R"({"states": [{"name": "a", "lenght": 1}]})", "`states[0].lenght`: unknown key"},
      {R"({"states": [{"name": "a", "length": -1}]})", "`states[0].length`: expected seconds of 0 or more, got -1"},
      {R"({"states": [{"name": "a"}, {"name": "a"}]})", "`states[1]`: the state \"a\" is declared twice"},
      {R"({"states": [{"name": "a", "next": "b"}]})", "`states[0].next`: no state \"b\""},
      {R"({"states": [{"name": "a", "ignores": ["x"]}]})", "`states[0].ignores[0]`: no trigger \"x\""},
      {R"({"states": [{"name": "a"}], "transitions": [{"from": "any", "trigger": "t", "to": "a"}]})",
       "`transitions[0].trigger`: no trigger \"t\""},
      {R"({"states": [{"name": "a"}], "triggers": ["t"], "transitions": [{"from": "b", "trigger": "t", "to": "a"}]})",
       "`transitions[0].from`: no state \"b\""},
      {R"({"states": [{"name": "a"}], "transitions": [{"from": "any", "to": "a"}]})",
       "`transitions[0]`: needs exactly one of \"trigger\" and \"bool\""},
      {R"({"states": [{"name": "a"}], "start": "b"})", "`start`: no state \"b\""},
      {R"({"states": [{"name": "a", "length": 1e39}]})", "`states[0].length`: expected seconds of 0 or more, got 1e+39"},
      {R"({"states": [{"name": "a"}], "start": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"})",
       "`start`: no state \"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    World world;
    // The parent makes the full path "Level/Bob" appear in the message instead of the bare name.
    SceneObject& root = world.CreateObject("Level");
    Animator& anim = world.CreateObject("Bob", &root).AddComponent<Animator>();
    LogCapture log;
    EXPECT_FALSE(anim.SetController(json::parse(c.definition), "animators/bob.json"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].tag, "content");
    EXPECT_EQ(log.lines[0].message, std::string("animators/bob.json: Level/Bob: ") + c.message);
    EXPECT_EQ(anim.currentState(), "");
    // "a" and "t" occur in several of the refused definitions. Nothing of them may remain, so
    // these calls and the step must leave the state empty.
    anim.Play("a");
    anim.SetTrigger("t");
    world.Step(kFrame);
    EXPECT_EQ(anim.currentState(), "");
  }
}

// The controller file comes through the World's content loader at the creation step.
class AnimatorLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests that run at the same time in separate
    // processes do not delete each other's files.
    root_ = std::filesystem::temp_directory_path() /
            ("crossroads_animator_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(root_ / "animators");
    std::ofstream(root_ / "animators/hero.json") << kController.dump();
    std::ofstream(root_ / "animators/broken.json") << "{ \"states\": [";
    // 1e400 is beyond a double too, so the JSON parser itself fails, unlike 1e39, which parses and
    // is refused later by the check on lengths.
    std::ofstream(root_ / "animators/huge.json") << "{ \"states\": [{ \"name\": \"a\", \"length\": 1e400 }] }";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  Animator& Make(World& world, const std::string& path) {
    world.BeginCreation();
    Animator& anim = world.CreateObject("Hero").AddComponent<Animator>();
    // The path has to be in place before EndCreation: the callers find the controller loaded, or
    // its error logged, when Make returns, without any step.
    anim.controller.path = path;
    world.EndCreation();
    return anim;
  }

  std::filesystem::path root_;
};

TEST_F(AnimatorLoadTest, LoadsItsControllerFile) {
  // Declared before the world, which is given a pointer to it, so the loader is destroyed after
  // the world.
  ContentLoader loader(root_);
  World world;
  world.SetTemplateSource(&loader);
  LogCapture log;
  Animator& anim = Make(world, "animators/hero.json");
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(anim.currentState(), "idle");
  EXPECT_TRUE(anim.HasTrigger("cheering"));
}

TEST_F(AnimatorLoadTest, AnimatorsOfOneFileShareItsControllerButNotTheirState) {
  std::ofstream(root_ / "animators/bad.json") << R"({ "states": [{ "name": "idle" }], "start": "walk" })";
  ContentLoader loader(root_);
  World world;
  world.SetTemplateSource(&loader);
  LogCapture log;
  Animator& first = Make(world, "animators/hero.json");
  Animator& second = Make(world, "animators/hero.json");
  // Set on the first animator alone: a trigger stored in the shared controller would show up in
  // the second one as well.
  first.SetTrigger("cheering");
  EXPECT_TRUE(first.IsTriggerSet("cheering"));
  EXPECT_FALSE(second.IsTriggerSet("cheering"));
  world.Step(kFrame);
  EXPECT_EQ(first.currentState(), "cheering");
  EXPECT_EQ(second.currentState(), "idle");

  // A bad definition is reported for every animator that names it, each with its object.
  world.BeginCreation();
  for (const char* name : {"Ann", "Bob"}) {
    world.CreateObject(name).AddComponent<Animator>().controller.path = "animators/bad.json";
  }
  world.EndCreation();
  // One error for each animator, although both name the same file: a definition found bad once
  // must not go unreported for the next object.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].message, "animators/bad.json: Ann: `start`: no state \"walk\"");
  EXPECT_EQ(log.lines[1].message, "animators/bad.json: Bob: `start`: no state \"walk\"");
}

TEST_F(AnimatorLoadTest, UnreadableFileOrNoLoaderIsAContentError) {
  ContentLoader loader(root_);
  struct Case {
    const char* path;
    const char* message;
  };
  for (const Case& c : {Case{"animators/broken.json", "animators/broken.json: Hero: bad JSON at line 1"},
                        Case{"animators/missing.json", "animators/missing.json: Hero: no such content file"},
                        Case{"animators/huge.json", "animators/huge.json: Hero: bad JSON at line 1, column 43: "
                                                    "`states[0].length`: number overflow parsing '1e400'"}}) {
    SCOPED_TRACE(c.path);
    World world;
    world.SetTemplateSource(&loader);
    LogCapture log;
    Animator& anim = Make(world, c.path);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].tag, "content");
    // rfind with position 0 can match only at the start, so this is a prefix test. The parser's
    // own wording may follow and is not pinned down.
    EXPECT_EQ(log.lines[0].message.rfind(c.message, 0), 0u) << log.lines[0].message;
    EXPECT_EQ(anim.currentState(), "");
  }
  // This world gets no template source, so the file cannot be loaded even though it exists in the
  // test's directory.
  World world;
  LogCapture log;
  Make(world, "animators/hero.json");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].message, "animators/hero.json: Hero: no content loader to read the controller");
}

}  // namespace
}  // namespace engine
