/*
 * Plays the game without a window, either as one run on the player's save folder or as a sweep
 * over the answer paths of the level templates. Both ways open a Session, advance it by a fixed
 * frame time and let a Player tap between frames. A listener on the world's trace feeds the Player
 * and gathers the answers, meter and ending that are reported. A rise in the world's reload count
 * marks the end of a level. Logged errors turn a run into a failure, and the result comes back as
 * an exit status.
 */
#include "app/core/runner.h"

#include <unistd.h>  // getpid: the temporary save folders of --all-paths

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/player.h"
#include "app/core/save_lock.h"
#include "app/core/session.h"
#include "app/core/story_check.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/saved_progress.h"

namespace crossroads {

namespace {

// What one level did, gathered from the trace, for its line on stdout.
struct LevelRecord {
  // Zero-based, as Game counts; Line() adds one for the reader.
  int level = 0;
  std::vector<int> answers;
  // The latest value traced, so at the end of the level it is the final one.
  float meter = 0.0f;
  std::string ending;  // "upgrade good", "gallery of character 1 (good)", ...

  // Answers 1 and 0 with a meter of 0.5 in level 0 and no ending give "level 1: answers 1,0; meter
  // 0.50; verdict good; no ending". The verdict uses the unrounded meter: 0.004 prints as 0.00 and
  // is still good, while exactly 0 is bad.
  std::string Line() const {
    std::string list;
    for (int a : answers) list += (list.empty() ? "" : ",") + std::to_string(a);
    char meterText[32];
    std::snprintf(meterText, sizeof meterText, "%.2f", static_cast<double>(meter));
    return "level " + std::to_string(level + 1) + ": answers " + (list.empty() ? "none" : list) + "; meter " +
           meterText + "; verdict " + (meter > 0.0f ? "good" : "bad") + "; " + (ending.empty() ? "no ending" : ending);
  }
};

// Joins the answers with commas, as in "0,1,1". PlayPath also puts the result in its folder name,
// so two paths of a level never share a folder.
std::string AnswerList(const std::vector<int>& answers) {
  std::string list;
  for (int a : answers) list += (list.empty() ? "" : ",") + std::to_string(a);
  return list.empty() ? "none" : list;
}

// One answer path of one level template, as --all-paths plays it.
struct PathRun {
  int level = 0;  // the level number, which is also the template's index in Game's list
  std::string templatePath;
  std::vector<int> path;   // the answers the player gives
  std::vector<int> taken;  // the answers the HUD accepted
  float meter = 0.0f;
  int frames = 0;
  std::string error;  // empty: passed
  bool contentError = false;  // the session did not open: no path can play

  std::string Line() const {
    char meterText[32];
    std::snprintf(meterText, sizeof meterText, "%.2f", static_cast<double>(meter));
    return "level " + std::to_string(level + 1) + " (" + (templatePath.empty() ? "?" : templatePath) + "): answers " +
           AnswerList(path) + "; meter " + meterText + "; verdict " + (meter > 0.0f ? "good" : "bad") + "; frames " +
           std::to_string(frames) + "; " + (error.empty() ? "ok" : "FAILED: " + error);
  }
};


// Plays level `level` with the answers `path` from a fresh save; `templates` receives Game's
// list of level templates.
PathRun PlayPath(const Options& base, int level, std::vector<int> path, std::vector<std::string>& templates) {
  namespace fs = std::filesystem;
  // The run starts with an empty error, and the first failure to fill it is the one reported.
  PathRun run;
  run.level = level;
  run.path = path;
  // For the very first path the list is still empty; the path is then filled in once the session
  // has opened.
  if (level < static_cast<int>(templates.size())) run.templatePath = templates[static_cast<std::size_t>(level)];

  std::error_code ec;
  const fs::path saveDir = fs::temp_directory_path(ec) / ("crossroads-all-paths-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(level) + "-" + AnswerList(path));
  // Clears what an earlier process with the same id may have left, so that the path starts from a
  // fresh save.
  fs::remove_all(saveDir, ec);
  fs::create_directories(saveDir, ec);
  if (ec) {
    run.error = "cannot make the save folder " + saveDir.string();
    return run;
  }
  // The path's own folder, locked as any game's is (no other run can be on it: its name is
  // this process's).
  const std::optional<SaveFolderLock> lock = LockSaveFolder(saveDir);
  if (!lock) {
    run.error = SaveFolderBusyMessage(saveDir);
    return run;
  }
  // Written before the session opens, so that the game loads straight into this level; the check
  // on Game's level below confirms that it did.
  engine::FilePrefs(saveDir / kPrefsFileName).SetInt(saved::kLevelKey, level);

  // Every line still goes where it went; the first error also ends the path and names it.
  std::string firstError;
  // Declared apart from the assignment because the new sink captures it by reference and forwards
  // to it.
  engine::Log::Sink previous;
  previous = engine::Log::SetSink([&](engine::LogLevel lvl, std::string_view tag, std::string_view message) {
    if (lvl == engine::LogLevel::error && firstError.empty()) firstError = std::string(tag) + ": " + std::string(message);
    if (previous) previous(lvl, tag, message);
  });

  Options options = base;
  options.allPaths = false;
  options.saveDir = saveDir;
  options.answers = path;
  std::string openError;
  std::unique_ptr<Session> session = Session::Open(options, openError);
  if (!session) {
    run.error = openError;
    run.contentError = true;
  } else {
    engine::World& world = session->world();
    if (Game::Instance) {
      templates.clear();
      for (const engine::TemplateRef& t : Game::Instance->levels) templates.push_back(t.path);
      if (level < static_cast<int>(templates.size())) run.templatePath = templates[static_cast<std::size_t>(level)];
    }
    // With no seed, the player answers 0 once the path is used up. An extra question therefore
    // makes the accepted answers longer than the path, and the comparison at the end fails the
    // run.
    Player player(world, path, std::nullopt);
    StoryCheck check(world);
    world.trace().AddEventListener([&](const engine::TraceEvent& record) {
      player.See(record);
      check.See(record);
      const std::string_view type = record.type;
      if (type == "tap" && record.Has("answer") && record.Bool("accepted")) {
        run.taken.push_back(static_cast<int>(record.Int("answer")));
      } else if (type == "meter") {
        run.meter = static_cast<float>(record.Real("value"));
      }
    });
    // Setting the error here keeps the loop below from playing a single frame.
    if (!Game::Instance || Game::Instance->level() != level) run.error = "the save did not select level " + std::to_string(level + 1);

    const int reloads = world.reloadCount();
    const double start = world.clock().realTime();
    const float frameTime = 1.0f / static_cast<float>(options.fps);
    while (run.error.empty() && firstError.empty()) {
      session->Step(frameTime);
      ++run.frames;
      // Leaves before the player taps, so nothing more is done to a game that has already logged
      // an error.
      if (!firstError.empty()) break;
      player.AfterFrame();
      check.AfterFrame();
      if (!check.ok()) {
        run.error = check.fault();
      } else if (world.reloadCount() != reloads) {
        break;  // the level is over: its checks ran at the reload
      } else if (world.clock().realTime() - start > kLevelTimeLimit) {
        run.error = "the level has not ended after " + std::to_string(static_cast<int>(kLevelTimeLimit)) + " s of play";
      }
    }
    if (run.error.empty() && firstError.empty()) {
      // Catches taps the HUD refused as well as extra ones: path 0,1,1 with only 0,1 accepted
      // fails here.
      if (run.taken != path) {
        run.error = "the HUD took the answers " + AnswerList(run.taken);
      } else if (!Game::Instance || Game::Instance->level() != level + 1) {
        run.error = "the reload did not go on to level " + std::to_string(level + 2);
      }
    }
    // Closed while the log sink is still in place, so an error logged during closing also fails
    // the path, and while the player and check that the trace listener refers to still exist.
    session.reset();
  }
  engine::Log::SetSink(previous);
  if (run.error.empty()) run.error = firstError;
  fs::remove_all(saveDir, ec);
  return run;
}

}  // namespace

int RunAllPaths(const Options& options) {
  constexpr int kEvents = 3;  // each with two answers: eight paths per level
  std::vector<std::string> templates;
  int passed = 0;
  int failed = 0;
  // The first pass runs while the list is empty, since playing level 0 is what fills it; from then
  // on its size is the bound.
  for (int level = 0; level == 0 || level < static_cast<int>(templates.size()); ++level) {
    for (int bits = 0; bits < (1 << kEvents); ++bits) {
      std::vector<int> path;
      // The highest bit is the first answer: bits 3 gives 0,1,1 and bits 4 gives 1,0,0.
      for (int e = kEvents - 1; e >= 0; --e) path.push_back((bits >> e) & 1);
      const PathRun run = PlayPath(options, level, path, templates);
      if (run.contentError) {
        // The content is at fault, not a path: one line, as any other run reports it.
        std::fprintf(stderr, "crossroads: %s\n", run.error.c_str());
        return 1;
      }
      std::printf("%s\n", run.Line().c_str());
      std::fflush(stdout);
      (run.error.empty() ? passed : failed) += 1;
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

namespace {

// One headless run over an open session; its exit status before the trace and the save are
// checked.
int PlayHeadless(Session* session, const Options& options) {
  engine::World& world = session->world();
  // Errors logged before this point are not counted against the run.
  const int errorsAtStart = engine::Log::ErrorCount();

  Player player(world, options.answers, options.seed);
  LevelRecord current;
  current.level = Game::Instance ? Game::Instance->level() : 0;
  bool storyComplete = false;
  world.trace().AddEventListener([&](const engine::TraceEvent& record) {
    player.See(record);
    const std::string_view type = record.type;
    if (type == "tap" && record.Has("answer") && record.Bool("accepted")) {
      current.answers.push_back(static_cast<int>(record.Int("answer")));
    } else if (type == "meter") {
      current.meter = static_cast<float>(record.Real("value"));
    } else if (type == "upgrade" && record.Text("op") == "take") {
      current.ending = std::string("upgrade ") + (record.Bool("good") ? "good" : "bad");
    } else if (type == "gallery" && record.Text("op") == "show") {
      const auto character = record.Int("character");
      const engine::TraceValue* tallies = record.Find("tallies");
      // The last tally decides: tallies ending in 2 read as good, while 0, a negative number or an
      // empty list reads as bad.
      const bool good = tallies && tallies->kind == engine::TraceValue::Kind::integers && !tallies->integers.empty() &&
                        tallies->integers.back() > 0;
      current.ending = "gallery of character " + std::to_string(character + 1) + " (" + (good ? "good" : "bad") + ")";
    } else if (type == "gallery" && record.Text("op") == "end") {
      storyComplete = true;
    }
  });

  const float frameTime = 1.0f / static_cast<float>(options.fps);
  int levelsPlayed = 0;
  int reloads = world.reloadCount();
  double levelStart = world.clock().realTime();
  for (;;) {
    session->Step(frameTime);
    if (engine::Log::ErrorCount() > errorsAtStart) return 1;  // the log line says what
    if (!session->traceError().empty()) return 1;             // Finish says what
    player.AfterFrame();
    // Checked again because the player's taps can log errors too, such as finding no button to
    // tap.
    if (engine::Log::ErrorCount() > errorsAtStart) return 1;

    if (world.reloadCount() != reloads) {
      reloads = world.reloadCount();
      std::printf("%s\n", current.Line().c_str());
      std::fflush(stdout);
      ++levelsPlayed;
      if (options.levels > 0 && levelsPlayed >= options.levels) return 0;
      // The next level starts with no answers or ending, and its number is read again because the
      // reload may have changed it.
      current = LevelRecord{};
      current.level = Game::Instance ? Game::Instance->level() : 0;
      levelStart = world.clock().realTime();
    } else if (storyComplete) {
      std::printf("%s\n", current.Line().c_str());
      std::printf("the story is complete: all four characters are finished\n");
      std::fflush(stdout);
      return 0;
    }
    if (world.clock().realTime() - levelStart > kLevelTimeLimit) {
      std::fprintf(stderr, "crossroads: level %d has not ended after %.0f s of play\n", current.level + 1, kLevelTimeLimit);
      return 1;
    }
  }
}

}  // namespace

int RunHeadless(const Options& options) {
  if (options.allPaths) return RunAllPaths(options);
  // Held until this function returns, so the folder stays locked through play, Finish and the
  // closing of the session, which is destroyed before the lock. The all-paths sweep above skips
  // this lock, as each path locks a temporary folder of its own.
  const std::optional<SaveFolderLock> lock = LockSaveFolder(SaveDirOf(options));
  if (!lock) return kUsageErrorStatus;
  std::string error;
  std::unique_ptr<Session> session = Session::Open(options, error);
  if (!session) {
    std::fprintf(stderr, "crossroads: %s\n", error.c_str());
    return 1;
  }
  return session->Finish(PlayHeadless(session.get(), options));
}

}  // namespace crossroads
