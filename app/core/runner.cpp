#include "app/core/runner.h"

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/player.h"
#include "app/core/session.h"
#include "engine/log.h"
#include "engine/world.h"
#include "game/game.h"

namespace crossroads {

namespace {

// What one level did, gathered from the trace, for its line on stdout.
struct LevelRecord {
  int level = 0;
  std::vector<int> answers;
  float meter = 0.0f;
  std::string ending;  // "upgrade good", "gallery of character 1 (good)", ...

  std::string Line() const {
    std::string list;
    for (int a : answers) list += (list.empty() ? "" : ",") + std::to_string(a);
    char meterText[32];
    std::snprintf(meterText, sizeof meterText, "%.2f", static_cast<double>(meter));
    return "level " + std::to_string(level + 1) + ": answers " + (list.empty() ? "none" : list) + "; meter " +
           meterText + "; verdict " + (meter > 0.0f ? "good" : "bad") + "; " + (ending.empty() ? "no ending" : ending);
  }
};

}  // namespace

int RunHeadless(const Options& options) {
  std::string error;
  std::unique_ptr<Session> session = Session::Open(options, error);
  if (!session) {
    std::fprintf(stderr, "crossroads: %s\n", error.c_str());
    return 1;
  }
  engine::World& world = session->world();
  const int errorsAtStart = engine::Log::ErrorCount();

  Player player(world, options.answers, options.seed);
  LevelRecord current;
  current.level = Game::Instance ? Game::Instance->level() : 0;
  bool storyComplete = false;
  world.trace().AddListener([&](const nlohmann::json& record) {
    player.See(record);
    const std::string type = record.value("type", "");
    if (type == "tap" && record.contains("answer") && record.value("accepted", false)) {
      current.answers.push_back(record.value("answer", 0));
    } else if (type == "meter") {
      current.meter = record.value("value", 0.0f);
    } else if (type == "upgrade" && record.value("op", "") == "take") {
      current.ending = std::string("upgrade ") + (record.value("good", false) ? "good" : "bad");
    } else if (type == "gallery" && record.value("op", "") == "show") {
      const int character = record.value("character", 0);
      const auto& tallies = record["tallies"];
      const bool good = tallies.is_array() && !tallies.empty() && tallies.back().get<int>() > 0;
      current.ending = "gallery of character " + std::to_string(character + 1) + " (" + (good ? "good" : "bad") + ")";
    } else if (type == "gallery" && record.value("op", "") == "end") {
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
    player.AfterFrame();
    if (engine::Log::ErrorCount() > errorsAtStart) return 1;

    if (world.reloadCount() != reloads) {
      reloads = world.reloadCount();
      std::printf("%s\n", current.Line().c_str());
      std::fflush(stdout);
      ++levelsPlayed;
      if (options.levels > 0 && levelsPlayed >= options.levels) return 0;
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

}  // namespace crossroads
