// A session of the real content over a save folder of the test's, played frame by frame (1/60 s)
// by the simulated player with a StoryCheck watching: what the soak and the checks' own tests
// drive. Every error and warning logged is kept; dropping the StoryPlay drops the session the
// way a killed game goes (no clean shutdown, nothing saved on the way out).
#pragma once

#include <unistd.h>  // getpid: one folder per test process

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/options.h"
#include "app/core/player.h"
#include "app/core/session.h"
#include "app/core/story_check.h"
#include "engine/log.h"
#include "engine/world.h"
#include "support/scratch.h"

namespace story_test {

inline constexpr float kFrame = 1.0f / 60.0f;

class StoryPlay {
 public:
  struct Setup {
    std::filesystem::path saveDir;
    std::string contentDir = CROSSROADS_CONTENT_DIR;
    std::vector<int> answers;
    std::optional<std::uint32_t> seed;     // random answers after the list
    std::optional<std::uint32_t> restless;  // stray taps from this seed
  };

  explicit StoryPlay(const Setup& setup) {
    oldSink_ = engine::Log::SetSink([this](engine::LogLevel level, std::string_view tag, std::string_view message) {
      if (level == engine::LogLevel::info) return;
      (level == engine::LogLevel::error ? errors : warnings).push_back(std::string(tag) + ": " + std::string(message));
    });
    crossroads::Options options;
    options.frontend = crossroads::Frontend::headless;
    options.saveDir = setup.saveDir;
    options.contentDir = setup.contentDir;
    std::string error;
    session_ = crossroads::Session::Open(options, error);
    if (!session_) {
      errors.push_back(error);
      return;
    }
    player_ = std::make_unique<crossroads::Player>(session_->world(), setup.answers, setup.seed);
    if (setup.restless) player_->SetRestless(*setup.restless);
    check_ = std::make_unique<crossroads::StoryCheck>(session_->world());
    session_->world().trace().AddEventListener([this](const engine::TraceEvent& event) {
      player_->See(event);
      check_->See(event);
      if (event.type == "prefs") ++writes;
      if (event.type == "gallery" && event.Text("op") == "end") storyComplete = true;
    });
  }
  ~StoryPlay() {
    check_.reset();
    player_.reset();
    session_.reset();
    engine::Log::SetSink(oldSink_);
  }
  StoryPlay(const StoryPlay&) = delete;
  StoryPlay& operator=(const StoryPlay&) = delete;

  bool ok() const { return session_ != nullptr; }
  engine::World& world() { return session_->world(); }
  crossroads::StoryCheck& check() { return *check_; }
  crossroads::Player& player() { return *player_; }

  // One frame, the player's taps and the checks; false once anything went wrong.
  bool Frame() {
    session_->Step(kFrame);
    player_->AfterFrame();
    check_->AfterFrame();
    ++frames;
    return healthy();
  }
  bool healthy() const { return check_ && check_->ok() && errors.empty(); }
  // What went wrong, for the failure message.
  std::string Problem() const {
    if (!errors.empty()) return "error logged: " + errors.front();
    return check_ ? check_->fault() : "no session";
  }

  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  int frames = 0;
  int writes = 0;  // preferences writes seen
  bool storyComplete = false;

 private:
  engine::Log::Sink oldSink_;
  std::unique_ptr<crossroads::Session> session_;
  std::unique_ptr<crossroads::Player> player_;
  std::unique_ptr<crossroads::StoryCheck> check_;
};

using test_support::ScratchDir;

}  // namespace story_test
