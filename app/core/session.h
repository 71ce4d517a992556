// Session: one running game. Builds the World over the content folder (every component type
// registered), the save folder (preferences and the analytics log), the optional trace file,
// and the engine's fixed step; loads the main scene; then the frontend calls Step() per frame.
// Every frontend (window, text, headless) drives the game through this same call.
#pragma once

#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // trace records

#include "app/core/options.h"
#include "engine/analytics.h"  // SessionStores owns a client
#include "engine/prefs.h"      // and a store

namespace engine {
class ContentLoader;
class World;
}  // namespace engine

namespace crossroads {

// Registers the engine's and every game folder's component types (harmless twice).
void RegisterAllComponents();

// The start-up check: instantiates the main scene and every level template it lists in a
// scratch world and checks the lists the game indexes, then reads and checks the sound's
// recipes (content/audio/, without rendering them). Returns the one-line message of the
// first fault ("content: main.json: Main/HUD/...: `field`: ..."), or nothing when all is well.
// With `loader` (over the same folder) the files it reads stay parsed for the game to use.
std::optional<std::string> CheckContent(const std::filesystem::path& contentDir, engine::ContentLoader* loader = nullptr);

// What a frontend may put in place of the save folder's files and the trace file (the browser
// page: localStorage, the console and a JavaScript hook). Given stores leave the save folder
// alone.
struct SessionStores {
  std::unique_ptr<engine::Prefs> prefs;                // else prefs.json in the save folder
  std::unique_ptr<engine::AnalyticsClient> analytics;  // else analytics.jsonl in the save folder
  // Gets every trace line as the trace file would (with no newline), besides the file.
  std::function<void(const std::string& line)> traceLine;
};

class Session {
 public:
  // Opens a session; on failure returns nullptr and sets `error` to a one-line message.
  static std::unique_ptr<Session> Open(const Options& options, std::string& error, SessionStores stores = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  engine::World& world() { return *world_; }
  // One frame of `realFrameTime` seconds.
  void Step(float realFrameTime);

  const std::filesystem::path& saveDir() const { return saveDir_; }
  const std::filesystem::path& contentDir() const { return contentDir_; }

  // The first failure to write the trace ("trace: cannot write FILE: No space left on
  // device"); empty while every record written so far went out. Nothing more is written after it.
  const std::string& traceError() const { return traceError_; }
  // Writes out what the trace holds and closes it; false with traceError() set when the file
  // did not get every record. Frontends call it before they report success.
  bool CloseTrace();
  // What the run was asked to keep and could not, a line each ("save: your progress is not
  // saved: ...", "analytics: 2 progression events not written to FILE: ..."): this session's,
  // after those of the sessions before it in the same run (CarryLosses).
  std::vector<std::string> Losses() const;
  // A session that follows another in the same run (Quit to title, a new story) answers for
  // what the earlier ones lost too: nothing lost is forgotten by reopening.
  void CarryLosses(std::vector<std::string> earlier) { earlierLosses_ = std::move(earlier); }
  // How a frontend ends its run: `status` when the trace is whole and the progress and the
  // analytics are on disk; else 1, with one line on stderr for each that is not (for this
  // session's progress only when `reportSave`: text mode tells the player itself).
  int Finish(int status, bool reportSave = true);

 private:
  Session() = default;
  void WriteTrace(const nlohmann::json& record);
  void TraceFailed(int err);

  std::filesystem::path saveDir_;
  std::filesystem::path contentDir_;
  std::unique_ptr<engine::ContentLoader> loader_;
  std::unique_ptr<engine::World> world_;
  std::filesystem::path traceFile_;
  std::FILE* trace_ = nullptr;
  std::string traceError_;
  std::function<void(const std::string& line)> traceLine_;
  std::vector<std::string> earlierLosses_;
};

}  // namespace crossroads
