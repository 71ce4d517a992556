// The pose library: reading, keyframe sampling, the blend of an Animator's state change, and
// the shipped library against the characters' animation names.
#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "actors/character.h"
#include "engine/log.h"
#include "render/poses.h"

namespace render {
namespace {

using engine::Vec3;
using nlohmann::json;

// Angle of a joint rotation about x in degrees (the clips below turn about x only).
float PitchOf(const engine::Quat& q) { return glm::degrees(2.0f * std::atan2(q.x, q.w)); }

// Wraps the clips in the top-level `clips` object that LoadJson reads. A load failure is recorded
// with EXPECT, because ASSERT cannot be used in a function that returns a value, so the calling
// test still runs on with whatever the library holds.
PoseLibrary Library(const json& clips) {
  PoseLibrary library;
  std::string error;
  EXPECT_TRUE(library.LoadJson(json{{"clips", clips}}, "test.json", &error)) << error;
  return library;
}

// Shared fixture, so the tests below rely on its numbers. Each key names just the joints it turns,
// and what it leaves out counts as zero: `swing` has no `rootPos` at 0 s and 0.1 at 0.5 s, and
// `wave` says nothing of the spine. The last key of `wave` is at 0.4 s of a 1 s clip, so the pose
// has to hold from there on. Tests that need other data copy this object and change the copy.
const json kSwing = {
    {"swing",
     {{"length", 1.0},
      {"loop", true},
      {"keys", json::array({{{"t", 0.0}, {"legL", {-30, 0, 0}}},
                            {{"t", 0.5}, {"legL", {30, 0, 0}}, {"rootPos", {0, 0.1, 0}}}})}}},
    {"wave",
     {{"length", 1.0},
      {"loop", false},
      {"keys", json::array({{{"t", 0.0}, {"armR", {0, 0, 0}}}, {{"t", 0.4}, {"armR", {-90, 0, 0}}}})}}},
    {"idle", {{"length", 2.0}, {"keys", json::array({{{"t", 0.0}, {"spine", {10, 0, 0}}}})}}},
};

// Covers times inside, past and before the clip. For the 1 s loop, 1.5 s becomes 0.5 s and gives
// 30 degrees, while 0.75 s lies midway between the key at 0.5 s (30) and the first key come round
// again at 1 s (-30), giving 0. The one-shot stays on its last key after the end and takes its
// first key for a negative time.
TEST(PoseLibrary, SamplesKeysWrapsLoopsAndHoldsOneShots) {
  const PoseLibrary library = Library(kSwing);
  const int legL = static_cast<int>(Joint::legL);
  const int armR = static_cast<int>(Joint::armR);
  struct Case {
    const char* clip;
    float time;
    int joint;
    float pitch;
  } cases[] = {
      {"swing", 0.0f, legL, -30.0f}, {"swing", 0.5f, legL, 30.0f},
      {"swing", 0.25f, legL, 0.0f},  // halfway between the keys (eased, symmetric)
      {"swing", 0.75f, legL, 0.0f},  // the last key eases back into the first
      {"swing", 1.5f, legL, 30.0f},  // a loop wraps
      {"wave", 0.4f, armR, -90.0f},  {"wave", 5.0f, armR, -90.0f},  // a one-shot holds
      {"wave", -1.0f, armR, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(PitchOf(library.Sample(c.clip, c.time).rotation[c.joint]), c.pitch, 0.05f)
        << c.clip << " at " << c.time;
  }
  // The root offset is sampled along with the joints: 0.1 at the key that sets `rootPos`, and 0 at
  // the key that omits it.
  EXPECT_NEAR(library.Sample("swing", 0.5f).rootOffset.y, 0.1f, 1e-5f);
  EXPECT_NEAR(library.Sample("swing", 0.0f).rootOffset.y, 0.0f, 1e-5f);
}

TEST(PoseLibrary, UnknownStateStandsIdleWithOneWarning) {
  const PoseLibrary library = Library(kSwing);
  // The warning count is shared by the whole process, so it is cleared first; otherwise warnings
  // from earlier tests would be counted below.
  engine::Log::ResetCounts();
  // The sink swallows the expected warning, yet the count still goes up. The previous sink is kept
  // and put back, since it is global and later tests would otherwise log into nothing.
  const auto previous = engine::Log::SetSink([](engine::LogLevel, std::string_view, std::string_view) {});
  const Pose a = library.Sample("moonwalk", 0.3f);
  // A second sample of the same unknown name, at another time, must not add to the count: a figure
  // drawn frame after frame would otherwise flood the log.
  library.Sample("moonwalk", 0.6f);
  engine::Log::SetSink(previous);
  EXPECT_EQ(engine::Log::WarningCount(), 1);
  // 10 degrees is the spine pitch of `idle` in the fixture, which shows that the fallback is that
  // clip and not an unturned pose.
  EXPECT_NEAR(PitchOf(a.rotation[static_cast<int>(Joint::spine)]), 10.0f, 0.05f);
}

TEST(PoseLibrary, BlendGoesFromThePreviousPoseToTheCurrentOne) {
  const PoseLibrary library = Library(kSwing);
  // At 1 s `wave` holds armR at -90 and leaves the spine at 0, while `idle` has armR at 0 and the
  // spine at 10. The halfway blend is therefore -45 and 5, so both a joint that is leaving its
  // turn and one that is entering it are checked.
  const Pose from = library.Sample("wave", 1.0f);
  const Pose to = library.Sample("idle", 0.0f);
  const Pose half = BlendPoses(from, to, 0.5f);
  EXPECT_NEAR(PitchOf(half.rotation[static_cast<int>(Joint::armR)]), -45.0f, 0.1f);
  EXPECT_NEAR(PitchOf(half.rotation[static_cast<int>(Joint::spine)]), 5.0f, 0.1f);
  // A weight above 1 is clamped: armR ends at the target's 0 degrees. Carrying on past the target
  // would give +90.
  EXPECT_NEAR(PitchOf(BlendPoses(from, to, 2.0f).rotation[static_cast<int>(Joint::armR)]), 0.0f, 0.05f);
}

TEST(PoseLibrary, DerivedClipCopiesKeysAndFixesJoints) {
  json clips = kSwing;
  // `swing` never mentions armL, so the -60 checked below can come from `set` alone. Doubling the
  // length from 1 to 2 moves the key at 0.5 s to 1 s.
  clips["carry"] = {{"from", "swing"}, {"length", 2.0}, {"set", {{"armL", {-60, 0, 0}}}}};
  const PoseLibrary library = Library(clips);
  const Pose pose = library.Sample("carry", 1.0f);  // the copied key at 0.5 s, stretched to 1 s
  EXPECT_NEAR(PitchOf(pose.rotation[static_cast<int>(Joint::legL)]), 30.0f, 0.05f);
  EXPECT_NEAR(PitchOf(pose.rotation[static_cast<int>(Joint::armL)]), -60.0f, 0.05f);
}

// Each case breaks one rule, and its message has to name the clip and, where a key is at fault,
// the key's index. The 1e39 values are valid JSON doubles but lie above the largest float, about
// 3.4e38.
TEST(PoseLibrary, BadDataIsRejectedWithTheClipAndKey) {
  struct Case {
    json clips;
    const char* message;
  } cases[] = {
      {{{"a", {{"length", 0}, {"keys", json::array({{{"t", 0}}})}}}}, "clip \"a\": `length` must be"},
      {{{"a", {{"length", 1}, {"keys", json::array()}}}}, "clip \"a\": `keys` must be a non-empty list"},
      {{{"a", {{"length", 1}, {"keys", json::array({{{"t", 0}, {"tail", {1, 2, 3}}}})}}}},
       "clip \"a\": keys[0]: unknown joint \"tail\""},
      {{{"a", {{"length", 1}, {"keys", json::array({{{"t", 0}, {"armL", {1, 2}}}})}}}},
       "clip \"a\": keys[0]: `armL` must be [x, y, z] degrees"},
      {{{"a", {{"length", 1}, {"keys", json::array({{{"t", 0.5}}, {{"t", 0.2}}})}}}},
       "clip \"a\": keys[1]: keys must be in time order"},
      {{{"a", {{"length", 1}, {"keys", json::array({{{"t", 2}}})}}}}, "keys[0]: `t` must lie within"},
      {{{"a", {{"from", "b"}}}}, "clip \"a\": `from` names no plain clip: \"b\""},
      {{{"a", {{"length", 1}, {"speed", 2}, {"keys", json::array({{{"t", 0}}})}}}},
       "unknown field \"speed\""},
      // Numbers beyond the float range would read as infinity.
      {{{"a", {{"length", 1e39}, {"keys", json::array({{{"t", 0}}})}}}}, "clip \"a\": `length` must be"},
      {{{"a", {{"length", 1}, {"keys", json::array({{{"t", -1e39}}})}}}},
       "clip \"a\": keys[0]: `t` must be a number within the float range"},
      {{{"a", {{"length", 1}, {"keys", json::array({{{"t", 0}, {"armL", {1e39, 0, 0}}}})}}}},
       "clip \"a\": keys[0]: `armL` must be [x, y, z] degrees"},
      {{{"a", {{"length", 1}, {"keys", json::array({{{"t", 0}, {"rootPos", {0, -1e300, 0}}}})}}}},
       "clip \"a\": keys[0]: `rootPos` must be [x, y, z]"},
      {{{"a", {{"length", 1}, {"keys", json::array({{{"t", 0}}})}}}, {"b", {{"from", "a"}, {"length", 1e39}}}},
       "clip \"b\": `length` must be"},
  };
  // A fresh library for each case keeps one failed load from affecting the next. The messages are
  // searched for, not compared whole, because the file name and sometimes the clip come before
  // them.
  for (const Case& c : cases) {
    PoseLibrary library;
    std::string error;
    EXPECT_FALSE(library.LoadJson(json{{"clips", c.clips}}, "poses.json", &error));
    EXPECT_NE(error.find(std::string("poses: poses.json: ") + ""), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  PoseLibrary library;
  std::string error;
  EXPECT_FALSE(library.LoadFile("/nonexistent/poses.json", &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// A derived clip stretched by a ratio beyond the float range keeps finite key times within
// its length, so sampling stays inside its keys.
TEST(PoseLibrary, AnExtremeStretchKeepsKeyTimesFiniteAndSamplingInsideTheKeys) {
  // Stretching 1e-30 to 3e38 is a ratio of 3e68, which a float cannot hold: as a float it would be
  // infinite, and the key at 0 times infinity is NaN. Worked out properly, the second key lands at
  // 3e38, the end of the clip.
  json clips = {{"tiny",
                 {{"length", 1e-30},
                  {"keys", json::array({{{"t", 0}, {"legL", {-30, 0, 0}}}, {{"t", 1e-30}, {"legL", {30, 0, 0}}}})}}},
                {"long", {{"from", "tiny"}, {"length", 3e38}, {"loop", false}}},
                {"longLoop", {{"from", "tiny"}, {"length", 3e38}}}};
  const PoseLibrary library = Library(clips);
  for (const char* name : {"long", "longLoop"}) {
    const PoseClip* clip = library.Find(name);
    ASSERT_NE(clip, nullptr);
    for (const PoseKey& key : clip->keys) {
      EXPECT_TRUE(std::isfinite(key.time)) << name;
      EXPECT_LE(key.time, clip->length) << name;
    }
    // The times cover both ends, the inside, a point past the length that is still a finite float
    // (3.4e38) and one before the start.
    for (float time : {0.0f, 1.0f, 1e38f, 3e38f, 3.4e38f, -1.0f}) {
      const Pose pose = library.Sample(name, time);
      for (const engine::Quat& q : pose.rotation) EXPECT_TRUE(std::isfinite(q.w)) << name << " at " << time;
    }
  }
}

// The file is read as content: a number too big for any type, or nesting too deep, is one
// line with the line, column and key path; a pipe in its place is refused, not waited on.
TEST(PoseLibrary, AFileWithAHugeNumberDeepNestingOrAPipeIsOneLine) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the six X's in place, so the pattern must be a writable string, and the path
  // is taken from it after the call.
  std::string pattern = (fs::temp_directory_path() / "crossroads-poses-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // Column 32 is the last character of `1e400`, a number beyond even a double. For the 100000
  // nested brackets just the start of the message is fixed, without a position.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"{\"clips\": {\"a\": {\"length\": 1e400}}}",
       "poses: poses.json: bad JSON at line 1, column 32: `clips.a.length`: number overflow parsing '1e400'"},
      {"{\"clips\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       "poses: poses.json: bad JSON: `clips"},
  };
  // The stream that writes the text is a temporary, closed at the end of its statement, so the
  // file is complete on disk before LoadFile opens it.
  for (const Case& c : cases) {
    { std::ofstream(dir / "poses.json") << c.text; }
    PoseLibrary library;
    std::string error;
    EXPECT_FALSE(library.LoadFile(dir / "poses.json", &error));
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
    // The error must not quote the 200000 brackets back; it has to stay a short line.
    EXPECT_LT(error.size(), 400u);
  }
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
  // loader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0644), 0);
  PoseLibrary library;
  std::string error;
  EXPECT_FALSE(library.LoadFile(dir / "pipe.json", &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  fs::remove_all(dir);
}

TEST(PoseLibrary, WidgetClipsScaleAndFadeAndUnknownStatesStayStill) {
  PoseLibrary library;
  std::string error;
  const json file = {
      {"clips", kSwing},
      {"widgets",
       {{"hiding",
         {{"length", 0.5},
          {"loop", false},
          {"keys", json::array({{{"t", 0}, {"alpha", 1}}, {{"t", 0.5}, {"alpha", 0}, {"scale", 0.5}}})}}}}}};
  ASSERT_TRUE(library.LoadJson(file, "poses.json", &error)) << error;
  // The clip lasts 0.5 s and does not loop, so 9 s still gives its last key, and 0.25 s is halfway
  // from alpha 1 to 0. `shown` has no clip and gets full size and full opacity.
  EXPECT_FLOAT_EQ(library.SampleWidget("hiding", 0.5f).alpha, 0.0f);
  EXPECT_FLOAT_EQ(library.SampleWidget("hiding", 9.0f).scale, 0.5f);
  EXPECT_FLOAT_EQ(library.SampleWidget("hiding", 0.25f).alpha, 0.5f);
  EXPECT_FLOAT_EQ(library.SampleWidget("shown", 0.3f).scale, 1.0f);
  EXPECT_FLOAT_EQ(library.SampleWidget("shown", 0.3f).alpha, 1.0f);

  json huge = file;
  huge["widgets"]["hiding"]["keys"][1]["scale"] = 1e39;
  EXPECT_FALSE(library.LoadJson(huge, "poses.json", &error));
  EXPECT_NE(error.find("widget clip \"hiding\": keys[1]: `scale` must be a number within the float range"),
            std::string::npos)
      << error;

  // Starts again from the valid `file`, not from `huge`, so that alpha is the one wrong value. The
  // message names scale as well because one check covers both fields.
  json bad = file;
  bad["widgets"]["hiding"]["keys"][1]["alpha"] = 2;
  EXPECT_FALSE(library.LoadJson(bad, "poses.json", &error));
  EXPECT_NE(
      error.find("widget clip \"hiding\": keys[1]: `scale` must be 0 or more and `alpha` within 0 and 1"),
      std::string::npos)
      << error;
}

// Other figures are posed by their controller's clips, with joints named by object name.
TEST(PoseLibrary, FigureClipsPoseTheirOwnJointsByControllerAndFallBackToTheirIdle) {
  // Joint names come from the keys of these clips, apart from `root`, which is the figure as a
  // whole. `idle` does not name LegFL, and the fallback check below relies on that.
  const json figure = {
      {"idle", {{"length", 1.0}, {"keys", json::array({{{"t", 0}, {"Tail", {0, 0, 0}}}})}}},
      {"run",
       {{"length", 0.4},
        {"keys", json::array({{{"t", 0}, {"LegFL", {-30, 0, 0}}, {"root", {5, 0, 0}}},
                              {{"t", 0.2}, {"LegFL", {30, 0, 0}}, {"Tail", {20, 0, 0}}}})}}}};
  PoseLibrary library;
  std::string error;
  ASSERT_TRUE(library.LoadJson(json{{"clips", kSwing}, {"figures", {{"animators/dog.json", figure}}}}, "poses.json",
                               &error))
      << error;
  const Figure* dog = library.FindFigure("animators/dog.json");
  ASSERT_NE(dog, nullptr);
  EXPECT_EQ(library.FindFigure("animators/character.json"), nullptr);
  // Index 0 belongs to the root, so named parts must come after it; a name the figure does not use
  // gives -1.
  const int leg = dog->JointOf("LegFL");
  const int tail = dog->JointOf("Tail");
  ASSERT_GT(leg, 0);
  ASSERT_GT(tail, 0);
  EXPECT_EQ(dog->JointOf("Hips"), -1);
  EXPECT_NEAR(PitchOf(library.SampleFigure(*dog, "run", 0.2f).rotation[leg]), 30.0f, 0.05f);
  EXPECT_NEAR(PitchOf(library.SampleFigure(*dog, "run", 0.0f).rotation[0]), 5.0f, 0.05f);
  // A state the figure has no clip for takes the figure's idle, not the character's.
  const auto previous = engine::Log::SetSink([](engine::LogLevel, std::string_view, std::string_view) {});
  const Pose unknown = library.SampleFigure(*dog, "sleep", 0.0f);
  engine::Log::SetSink(previous);
  // The pose has one rotation for each of the dog's own joints, so it can be indexed with them.
  // LegFL at 0 points to the dog's `idle`, since the first key of `run` would give -30.
  EXPECT_EQ(unknown.rotation.size(), dog->joints.size());
  EXPECT_NEAR(PitchOf(unknown.rotation[leg]), 0.0f, 0.05f);

  // With a figure, the error names the controller path before the clip and the key, as clip names
  // such as `idle` occur in more than one place.
  json bad = figure;
  bad["run"]["keys"][0]["LegFL"] = {1, 2};
  EXPECT_FALSE(library.LoadJson(json{{"clips", kSwing}, {"figures", {{"animators/dog.json", bad}}}}, "poses.json",
                                &error));
  EXPECT_NE(error.find("figure \"animators/dog.json\": clip \"run\": keys[0]: `LegFL` must be [x, y, z]"),
            std::string::npos)
      << error;
}

// Every animation the levels can play has a pose, and the gaits move the legs.
TEST(ShippedPoses, CoverEveryAnimationNameAndTheGaitsMove) {
  PoseLibrary library;
  std::string error;
  ASSERT_TRUE(
      library.LoadFile(std::filesystem::path(CROSSROADS_CONTENT_DIR) / "poses" / "poses.json", &error))
      << error;
  // The names come from the enum itself, so an animation added there fails this test until the
  // library has a clip for it.
  for (std::string_view name : crossroads::EnumNames(crossroads::AnimationType{})) {
    EXPECT_NE(library.Find(std::string(name)), nullptr) << name;
  }
  const int legL = static_cast<int>(Joint::legL);
  const Pose idle = library.Sample("idle", 0.0f);
  for (const char* gait : {"walking", "sadRun", "runningWithBag", "oldManWalk", "treadmillRunning"}) {
    const PoseClip* clip = library.Find(gait);
    ASSERT_NE(clip, nullptr);
    float widest = 0.0f;
    // Eight evenly spaced samples cover the cycle, because a single one could catch the leg just
    // as it passes its standing angle. The widest departure from `idle` is what counts.
    for (int i = 0; i < 8; ++i) {
      const Pose pose = library.Sample(gait, clip->length * static_cast<float>(i) / 8.0f);
      widest = std::max(widest, std::abs(PitchOf(pose.rotation[legL]) - PitchOf(idle.rotation[legL])));
    }
    EXPECT_GT(widest, 10.0f) << gait << " should swing its legs";
  }
}

// The stray dog of the third level: every state of its controller has a clip, and it runs
// with its legs in diagonal pairs.
TEST(ShippedPoses, TheDogHasAClipForEachStateAndTrotsInDiagonalPairs) {
  PoseLibrary library;
  std::string error;
  ASSERT_TRUE(
      library.LoadFile(std::filesystem::path(CROSSROADS_CONTENT_DIR) / "poses" / "poses.json", &error))
      << error;
  const Figure* dog = library.FindFigure("animators/dog.json");
  ASSERT_NE(dog, nullptr);
  for (const char* state : {"idle", "agression", "eat", "run"}) EXPECT_TRUE(dog->clips.count(state)) << state;
  const Pose run = library.SampleFigure(*dog, "run", 0.0f);
  // The result of JointOf is used directly as an index, so pass just names of joints the dog has.
  auto pitch = [&](const char* leg) { return PitchOf(run.rotation[dog->JointOf(leg)]); };
  // This comes first for a reason: with the legs all at 0 degrees, the three comparisons below
  // would hold as well. The sample at 0 s must catch the legs well apart.
  EXPECT_GT(std::abs(pitch("LegFL")), 20.0f);
  EXPECT_NEAR(pitch("LegFL"), pitch("LegBR"), 0.05f);
  EXPECT_NEAR(pitch("LegFR"), pitch("LegBL"), 0.05f);
  EXPECT_NEAR(pitch("LegFL"), -pitch("LegFR"), 0.05f);
}

}  // namespace
}  // namespace render
