// The main scene of the real content in a world built for a test: preferences in memory
// (preset by the test), the trace captured, a fixed frame time of 1/60 s and a fixed step of
// 0.02 s, and every error line logged kept for the test to check.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>  // getpid: one content copy per test process

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/session.h"
#include "engine/content.h"
#include "engine/log.h"
#include "engine/world.h"

namespace game_test {

inline constexpr float kFrame = 1.0f / 60.0f;

// A copy of the content whose Game plays only the event-list level, so that the tests of the
// game's flow do not depend on the scripted levels. One per test process (ctest runs tests in
// parallel processes), removed when the process ends.
inline std::string EventListContent() {
  namespace fs = std::filesystem;
  struct Copy {
    fs::path dir;
    Copy() {
      dir = fs::path(::testing::TempDir()) / ("crossroads_event_list_" + std::to_string(::getpid()));
      fs::remove_all(dir);
      fs::copy(CROSSROADS_CONTENT_DIR, dir, fs::copy_options::recursive);
      nlohmann::json main = nlohmann::json::parse(std::ifstream(dir / "main.json"));
      for (auto& child : main["children"]) {
        if (!child.contains("components")) continue;
        for (auto& component : child["components"]) {
          if (component.value("type", "") == "Game") component["levels"] = nlohmann::json::array({"levels/event_list.json"});
        }
      }
      std::ofstream(dir / "main.json") << main.dump(2);
    }
    ~Copy() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  };
  static const Copy copy;
  return copy.dir.string();
}

class GameWorld {
 public:
  // Loads the main scene with the store holding `prefs`; `load` false leaves that to the test.
  explicit GameWorld(std::map<std::string, int> prefs = {}, bool load = true,
                     std::string contentDir = EventListContent())
      : loader_(contentDir) {
    crossroads::RegisterAllComponents();
    oldSink_ = engine::Log::SetSink([this](engine::LogLevel level, std::string_view tag, std::string_view message) {
      if (level == engine::LogLevel::error) errors.push_back(std::string(tag) + ": " + std::string(message));
    });
    world_ = std::make_unique<engine::World>();
    for (const auto& [key, value] : prefs) world_->prefs().SetInt(key, value);
    world_->clock().SetFixedStep(0.02f);
    world_->trace().AddListener([this](const nlohmann::json& record) { records.push_back(record); });
    world_->SetTemplateSource(&loader_);
    world_->SetMainScene("main.json");
    if (load) {
      EXPECT_TRUE(world_->LoadMainScene());
    }
  }
  ~GameWorld() {
    world_.reset();
    engine::Log::SetSink(oldSink_);
  }
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;

  engine::World& world() { return *world_; }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world_->Step(kFrame);
  }
  // Steps until `done` holds (checked after each frame); false when it never did.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 60 * 120) {
    for (int i = 0; i < maxFrames; ++i) {
      Step();
      if (done()) return true;
    }
    return false;
  }
  // Records of one type, in order.
  std::vector<nlohmann::json> Of(const std::string& type) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : records) {
      if (r.value("type", "") == type) out.push_back(r);
    }
    return out;
  }

  std::vector<nlohmann::json> records;
  std::vector<std::string> errors;

 private:
  engine::ContentLoader loader_;
  engine::Log::Sink oldSink_;
  std::unique_ptr<engine::World> world_;
};

}  // namespace game_test
