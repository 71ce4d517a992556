// Session: one running game. Builds the World over the content folder (every component type
// registered), the save folder (preferences and the analytics log), the optional trace file,
// and the engine's fixed step; loads the main scene; then the frontend calls Step() per frame.
// Every frontend (window, text, headless) drives the game through this same call.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
// scratch world and checks the lists the game indexes. Returns the one-line message of the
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

 private:
  Session() = default;
  void WriteTrace(const nlohmann::json& record);

  std::filesystem::path saveDir_;
  std::filesystem::path contentDir_;
  std::unique_ptr<engine::ContentLoader> loader_;
  std::unique_ptr<engine::World> world_;
  std::ofstream trace_;
  std::function<void(const std::string& line)> traceLine_;
};

}  // namespace crossroads
