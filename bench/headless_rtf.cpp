// Real-time factor of the headless core: the first level played by the simulated player
// (answers 0, 1, 0) at a fixed 60 Hz frame time until the main scene reloads after the upgrade,
// timed around the frame loop only (no start-up; the progress kept in memory, so no files).
// The same source is built natively (build/default/bench/headless_rtf) and as WebAssembly for
// node (build/web/bench/headless_rtf.js): one game, two targets, the same level.
// bench/web_bench.mjs runs the two in turn and reports the ratio.
//
// Usage: headless_rtf [--runs N] [--content DIR]
// Prints one JSON line: {"target", "runs", "frames", "game_seconds", "wall_seconds" (the median
// run), "reload_seconds" (its last frame, which reloads the main scene), "rtf" (game seconds per
// wall second of the median run), "rtf_min", "rtf_max"}.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/player.h"
#include "app/core/session.h"
#include "engine/analytics.h"
#include "engine/prefs.h"
#include "engine/world.h"

namespace {

struct Run {
  int frames = 0;
  double wall = 0.0;
  double reload = 0.0;  // the last frame's share: the main scene's reload
};

bool PlayFirstLevel(const crossroads::Options& options, Run& run, std::string& error) {
  crossroads::SessionStores stores;
  stores.prefs = std::make_unique<engine::MemoryPrefs>();
  stores.analytics = std::make_unique<engine::MemoryAnalytics>();
  std::unique_ptr<crossroads::Session> session = crossroads::Session::Open(options, error, std::move(stores));
  if (!session) return false;
  engine::World& world = session->world();
  crossroads::Player player(world, options.answers, std::nullopt);
  bool reloaded = false;
  world.trace().AddEventListener([&](const engine::TraceEvent& event) {
    player.See(event);
    if (event.type == "scene" && event.Int("reload") >= 1) reloaded = true;
  });
  const float frameTime = 1.0f / 60.0f;
  const int limit = 60 * 600;
  const auto start = std::chrono::steady_clock::now();
  auto frameStart = start;
  while (!reloaded && run.frames < limit) {
    frameStart = std::chrono::steady_clock::now();
    session->Step(frameTime);
    player.AfterFrame();
    ++run.frames;
  }
  const auto end = std::chrono::steady_clock::now();
  run.wall = std::chrono::duration<double>(end - start).count();
  run.reload = std::chrono::duration<double>(end - frameStart).count();
  if (!reloaded) {
    error = "the first level did not end";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  crossroads::Options options;
  options.frontend = crossroads::Frontend::headless;
  options.answers = {0, 1, 0};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--content" && i + 1 < argc) {
      options.contentDir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: headless_rtf [--runs N] [--content DIR]\n");
      return arg == "--help" ? 0 : 2;
    }
  }
  std::vector<Run> results;
  for (int i = 0; i < runs; ++i) {
    Run run;
    std::string error;
    if (!PlayFirstLevel(options, run, error)) {
      std::fprintf(stderr, "headless_rtf: %s\n", error.c_str());
      return 1;
    }
    results.push_back(run);
  }
  std::sort(results.begin(), results.end(), [](const Run& a, const Run& b) { return a.wall < b.wall; });
  const Run& median = results[results.size() / 2];
  const double game = median.frames / 60.0;
  nlohmann::json line = {
#if defined(__EMSCRIPTEN__)
      {"target", "wasm"},
#else
      {"target", "native"},
#endif
      {"runs", runs},
      {"frames", median.frames},
      {"game_seconds", game},
      {"wall_seconds", median.wall},
      {"reload_seconds", median.reload},
      {"rtf", game / median.wall},
      {"rtf_min", game / results.back().wall},
      {"rtf_max", game / results.front().wall},
  };
  std::printf("%s\n", line.dump().c_str());
  return 0;
}
