// `crossroads play --headless --all-paths` and the checks it plays under (StoryCheck): every
// path reported and counted, a failing path named with its error, and each rule of the check
// caught when a play breaks it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/options.h"
#include "app/core/runner.h"
#include "game/game.h"
#include "levels/level1.h"
#include "support/game_world.h"
#include "support/story_play.h"

namespace {

namespace fs = std::filesystem;
using story_test::ScratchDir;
using story_test::StoryPlay;

// Tests the playing of all answer paths from two sides. The AllPaths tests go through the option
// parser and RunHeadless and read the captured output, a line per path and a closing count. The
// StoryCheck tests drive a StoryPlay frame by frame, so that they can break the state in mid-level
// or stop between two writes, and then read the fault the check holds. Where a path has to fail,
// the level is spoiled in a temporary copy and the shared content stays as it is.
crossroads::ParsedCommand Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "crossroads");
  return crossroads::ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(AllPaths, Options) {
  const auto ok = Parse({"play", "--headless", "--all-paths", "--fps", "30", "--content", "c"});
  ASSERT_EQ(ok.kind, crossroads::ParsedCommand::Kind::run) << ok.text;
  EXPECT_TRUE(ok.options.allPaths);
  EXPECT_EQ(Parse({"play", "--all-paths"}).kind, crossroads::ParsedCommand::Kind::error);
  // Each path picks its own answers and save.
  for (const char* option : {"--answers", "--seed", "--levels", "--save-dir", "--trace"}) {
    // These are values the options accept by themselves, such as 0 for an answer or 1 for a level
    // count, so the error has to come from the pairing with --all-paths.
    const char* value = std::string_view(option) == "--answers" ? "0" : std::string_view(option) == "--save-dir" || std::string_view(option) == "--trace" ? "x" : "1";
    const auto c = Parse({"play", "--headless", "--all-paths", option, value});
    EXPECT_EQ(c.kind, crossroads::ParsedCommand::Kind::error) << option;
    EXPECT_NE(c.text.find(option), std::string::npos) << c.text;
  }
}

struct PathsRun {
  int status;
  std::vector<std::string> lines;
  std::string err;
};

// Runs the headless front end inside the test process, with both output streams captured around
// the call. Beyond the mode, only the content folder is set.
PathsRun AllPaths(const std::string& contentDir) {
  crossroads::Options options;
  options.frontend = crossroads::Frontend::headless;
  options.allPaths = true;
  options.contentDir = contentDir;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = crossroads::RunHeadless(options);
  std::fflush(stdout);
  std::istringstream out(::testing::internal::GetCapturedStdout());
  const std::string err = ::testing::internal::GetCapturedStderr();
  PathsRun run{status, {}, err};
  for (std::string line; std::getline(out, line);) run.lines.push_back(line);
  return run;
}

TEST(AllPaths, EveryPathOfTheListPlaysFromAFreshSave) {
  const PathsRun run = AllPaths(game_test::EventListContent());
  EXPECT_EQ(run.status, 0);
  // Three questions with two answers each make 2 * 2 * 2 = 8 paths, and the ninth line is the
  // count. The first answer is the highest bit of the line's index, so index 6 is 1,1,0 and index
  // 7 is 1,1,1.
  ASSERT_EQ(run.lines.size(), 9u);
  EXPECT_EQ(run.lines[0].rfind("level 1 (levels/event_list.json): answers 0,0,0; meter 1.00; verdict good; frames ", 0), 0u)
      << run.lines[0];
  EXPECT_EQ(run.lines[6].rfind("level 1 (levels/event_list.json): answers 1,1,0; meter 0.40; verdict good; ", 0), 0u)
      << run.lines[6];
  EXPECT_EQ(run.lines[7].rfind("level 1 (levels/event_list.json): answers 1,1,1; meter -1.00; verdict bad; ", 0), 0u)
      << run.lines[7];
  for (int i = 0; i < 8; ++i) EXPECT_EQ(run.lines[i].substr(run.lines[i].size() - 4), "; ok") << run.lines[i];
  EXPECT_EQ(run.lines[8], "8 passed, 0 failed");
}

TEST(AllPaths, AFailingPathIsNamedWithItsError) {
  // The last event's second answer shows an emoji the neighbour does not have.
  const fs::path content = fs::path(::testing::TempDir()) / ("crossroads_all_paths_bad_" + std::to_string(::getpid()));
  fs::remove_all(content);
  fs::copy(game_test::EventListContent(), content, fs::copy_options::recursive);
  nlohmann::json level = nlohmann::json::parse(std::ifstream(content / "levels/event_list.json"));
  bool changed = false;
  // A std::function rather than auto, because the lambda calls itself by name to reach nested
  // children.
  std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& node) {
    if (node.contains("components")) {
      for (auto& c : node["components"]) {
        if (c.value("type", "") != "Level") continue;
        for (auto& action : c["events"][0]["onEndChoose2"]) {
          if (action.value("op", "") == "ShowEmoji" && c["events"][0]["choose2"] == "Keep the money") {
            action["arg"] = 7;
            changed = true;
          }
        }
      }
    }
    if (node.contains("children")) {
      for (auto& child : node["children"]) walk(child);
    }
  };
  walk(level);
  // If the content's wording changes and nothing matches, the test stops here instead of playing
  // an unspoiled copy.
  ASSERT_TRUE(changed);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // run reads it.
  std::ofstream(content / "levels/event_list.json") << level.dump(2);

  const PathsRun run = AllPaths(content.string());
  fs::remove_all(content);
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.lines.size(), 9u) << run.err;
  for (int i = 0; i < 8; ++i) {
    const bool bad = (i & 1) != 0;
    EXPECT_EQ(run.lines[i].find("; FAILED: ") != std::string::npos, bad) << run.lines[i];
    if (bad) {
      EXPECT_NE(run.lines[i].find("emojies"), std::string::npos) << run.lines[i];
    }
  }
  EXPECT_EQ(run.lines[8], "4 passed, 4 failed");
}

// --- the checks: each rule caught when the play breaks it ---

struct Breach {
  const char* name;
  std::function<void(engine::World&)> make;  // done once, 3 s into the first level
  const char* fault;                         // part of the fault line
};

TEST(StoryCheck, CatchesEachBrokenRule) {
  // In the last entry the tally is the expected -1 but the record is 33 = 1 + 32, level 0 booked
  // and also marked good. A bad verdict sets only the booked bit, hence the expected 1.
  const std::vector<Breach> breaches = {
      {"meter", [](engine::World&) { crossroads::Game::Instance->chooseGood = 1.5f; }, "level 1: the meter reads 1.5"},
      {"nan",
       [](engine::World& w) {
         // The engine refuses a non-finite placement (and logs it): write under its setters.
         const engine::SceneObject* game = w.FindRoot("Main")->Find("Game");
         const_cast<engine::Vec3&>(game->localPosition()).y = std::numeric_limits<float>::quiet_NaN();
       },
       "not a number in the local position of Main/Game"},
      {"stage", [](engine::World&) { crossroads::Game::Instance->NextStage(); }, "Game's stage 1 but the level's event 0"},
      {"start twice",
       [](engine::World& w) { w.analytics().SendProgression(engine::ProgressionStatus::start, "0"); },
       "analytics sent start \"0\", start \"0\"; expected start \"0\", complete \"0\""},
      {"save early", [](engine::World& w) { w.prefs().SetInt("level", 1); },
       "prefs writes level; expected chGood0, chBooked0, upg0, level"},
      {"count twice", [](engine::World& w) { w.prefs().SetInts({{"chGood0", 3}, {"chBooked0", 1}}); },
       "chGood0 went from 0 to 3 for a bad meter; expected -1"},
      {"wrong record", [](engine::World& w) { w.prefs().SetInts({{"chGood0", -1}, {"chBooked0", 33}}); },
       "chBooked0 = 33; expected 1"},
  };
  for (const Breach& breach : breaches) {
    SCOPED_TRACE(breach.name);
    const ScratchDir save(std::string("check_") + breach.name);
    StoryPlay play({save.path, CROSSROADS_CONTENT_DIR, {}, 1u, std::nullopt});
    ASSERT_TRUE(play.ok()) << play.Problem();
    // 180 frames are 3 s at 60 frames a second. The play must be healthy up to here, so that a
    // fault found later comes from the breach.
    for (int i = 0; i < 180; ++i) ASSERT_TRUE(play.Frame()) << play.Problem();
    breach.make(play.world());
    // Frame()'s result is ignored because a failure is wanted here; the loop ends early once the
    // play is no longer healthy.
    for (int i = 0; i < 2 && play.healthy(); ++i) play.Frame();
    play.check().Stop();
    EXPECT_NE(play.check().fault().find(breach.fault), std::string::npos) << play.check().fault();
  }
}

// Both halves use one play and one check. Stopping in mid-level must not raise a fault for writes
// still to come, and the check must then carry on from there and count the level when it is
// finished.
TEST(StoryCheck, AWholeLevelPassesAndAKilledOneIsAPrefix) {
  const ScratchDir save("check_whole");
  StoryPlay play({save.path, CROSSROADS_CONTENT_DIR, {0, 1, 0}, std::nullopt, std::nullopt});
  ASSERT_TRUE(play.ok()) << play.Problem();
  // Stopped between the verdict and the upgrade slot: a prefix of the level's writes.
  while (play.writes < 1) ASSERT_TRUE(play.Frame()) << play.Problem();
  crossroads::StoryCheck& check = play.check();
  check.Stop();
  EXPECT_TRUE(check.ok()) << check.fault();
  while (check.levelsChecked() < 1) ASSERT_TRUE(play.Frame()) << play.Problem();
  EXPECT_TRUE(check.ok()) << check.fault();
  EXPECT_EQ(check.level(), 1);
}

}  // namespace
