// One level of the real content played through the session, as `crossroads play --headless`
// plays it: the save says which level (so which template) is played, the simulated player taps
// the given answers, every frame is 1/60 s. The trace is kept, errors logged are collected, and
// the test steps until the level begins an event or ends, then looks at the scene.
#pragma once

#include <unistd.h>  // getpid: one save folder per test process and play

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/options.h"
#include "app/core/player.h"
#include "app/core/session.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/scene_object.h"
#include "engine/world.h"

namespace level_test {

inline constexpr float kFrame = 1.0f / 60.0f;

class LevelPlay {
 public:
  // Plays level number `level` (template `level` mod the count of Game's list) from a save
  // holding only that number.
  LevelPlay(int level, std::vector<int> answers) {
    namespace fs = std::filesystem;
    static int plays = 0;
    saveDir_ = fs::path(::testing::TempDir()) /
               ("crossroads_level_" + std::to_string(::getpid()) + "_" + std::to_string(plays++));
    fs::remove_all(saveDir_);
    fs::create_directories(saveDir_);
    std::ofstream(saveDir_ / "prefs.json") << nlohmann::json{{"level", level}}.dump();

    crossroads::Options options;
    options.frontend = crossroads::Frontend::headless;
    options.saveDir = saveDir_;
    options.contentDir = CROSSROADS_CONTENT_DIR;
    options.answers = answers;
    oldSink_ = engine::Log::SetSink([this](engine::LogLevel lvl, std::string_view tag, std::string_view message) {
      if (lvl == engine::LogLevel::error) errors.push_back(std::string(tag) + ": " + std::string(message));
    });
    std::string error;
    session_ = crossroads::Session::Open(options, error);
    if (!session_) {
      ADD_FAILURE() << error;
      return;
    }
    player_ = std::make_unique<crossroads::Player>(session_->world(), answers, std::nullopt);
    session_->world().trace().AddListener([this](const nlohmann::json& record) { records.push_back(record); });
    session_->world().trace().AddEventListener([this](const engine::TraceEvent& event) { player_->See(event); });
  }
  ~LevelPlay() {
    player_.reset();
    session_.reset();
    engine::Log::SetSink(oldSink_);
    std::error_code ec;
    std::filesystem::remove_all(saveDir_, ec);
  }
  LevelPlay(const LevelPlay&) = delete;
  LevelPlay& operator=(const LevelPlay&) = delete;

  bool ok() const { return session_ != nullptr; }
  engine::World& world() { return session_->world(); }

  // Steps until `done` holds (checked after each frame and its taps); false when it never did.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 60 * 120) {
    if (!session_) return false;
    for (int i = 0; i < maxFrames; ++i) {
      session_->Step(kFrame);
      player_->AfterFrame();
      if (done()) return true;
    }
    return false;
  }
  // Until the controller has moved on to `event` (its NextEvent ran).
  bool PlayUntilEvent(int event) {
    return StepUntil([&] {
      for (const auto& r : records) {
        if (r.value("type", "") == "level_event" && r.value("event", -1) == event) return true;
      }
      return false;
    });
  }
  // Until the level has ended (Game.EndLevel sent the complete event).
  bool PlayUntilEnd() {
    return StepUntil([&] {
      for (const auto& r : records) {
        if (r.value("type", "") == "analytics" && r.value("status", "") == "complete") return true;
      }
      return false;
    });
  }

  // An object of the level by its path below the level's root ("Stage0/Ball").
  engine::SceneObject* Find(const std::string& levelRoot, const std::string& path) {
    engine::SceneObject* root = world().FindRoot(levelRoot);
    return root ? root->Find(path) : nullptr;
  }

  // The records of one type made since the index `from` of `records`.
  std::vector<nlohmann::json> Since(std::size_t from, const std::string& type) const {
    std::vector<nlohmann::json> out;
    for (std::size_t i = from; i < records.size(); ++i) {
      if (records[i].value("type", "") == type) out.push_back(records[i]);
    }
    return out;
  }

  std::vector<nlohmann::json> records;
  std::vector<std::string> errors;

 private:
  std::filesystem::path saveDir_;
  engine::Log::Sink oldSink_;
  std::unique_ptr<crossroads::Session> session_;
  std::unique_ptr<crossroads::Player> player_;
};

// A copy of the content (under the test temp folder, per name) with one level template changed
// by `change`, which may also write files of its own into the copy.
inline std::string ContentWith(const std::string& name, const std::string& levelFile,
                               const std::function<void(nlohmann::json&, const std::filesystem::path&)>& change) {
  namespace fs = std::filesystem;
  const fs::path to = fs::path(::testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
  fs::remove_all(to);
  fs::copy(CROSSROADS_CONTENT_DIR, to, fs::copy_options::recursive);
  nlohmann::json level = nlohmann::json::parse(std::ifstream(to / levelFile));
  change(level, to);
  std::ofstream(to / levelFile) << level.dump(2);
  return to.string();
}

// The one-line message with which a session over `contentDir` refuses to open ("" when it opens).
inline std::string OpenError(const std::string& contentDir) {
  namespace fs = std::filesystem;
  crossroads::Options options;
  options.frontend = crossroads::Frontend::headless;
  options.saveDir = fs::path(::testing::TempDir()) / ("crossroads_open_" + std::to_string(::getpid()));
  options.contentDir = contentDir;
  std::string error;
  const bool opened = crossroads::Session::Open(options, error) != nullptr;
  std::error_code ec;
  fs::remove_all(options.saveDir, ec);
  return opened ? std::string() : error;
}

// The child node of a template node at a slash-separated path of names.
inline nlohmann::json& NodeAt(nlohmann::json& node, const std::string& path) {
  nlohmann::json* at = &node;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const std::string name = path.substr(begin, end - begin);
    nlohmann::json* next = nullptr;
    for (auto& child : (*at)["children"]) {
      if (child.value("name", "") == name) next = &child;
    }
    if (!next) throw std::runtime_error("no node " + path);
    at = next;
    begin = end + 1;
  }
  return *at;
}

// Emoji kinds and such compared without regard to case ("Happy" is "happy").
inline std::string Lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// Distance between two points, for EXPECT_NEAR on placements.
inline float Distance(const engine::Vec3& a, const engine::Vec3& b) { return glm::length(a - b); }


// A template lacking something its script needs, and the one line the start refuses it with.
struct BadTemplate {
  const char* name;
  std::function<void(nlohmann::json&, const std::filesystem::path&)> change;
  const char* message;
};

// Each case's change applied to a copy of the content: the session refuses to open with
// "content: levels/<level>.json: <Level>: <message>".
inline void ExpectRefused(const std::string& level, const std::vector<BadTemplate>& cases) {
  const std::string file = "levels/" + Lower(level) + ".json";
  for (const BadTemplate& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = ContentWith("crossroads_bad_" + Lower(level) + "_" + c.name, file, c.change);
    EXPECT_EQ(OpenError(content), "content: " + file + ": " + level + ": " + c.message);
    std::filesystem::remove_all(content);
  }
}

}  // namespace level_test
