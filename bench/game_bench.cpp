// The real game, headless, measured from inside: what one steady-state frame and one reload of
// the main scene cost. bench/perf.py runs it (under callgrind too, where the difference of two
// run lengths cancels the start-up) and prints each figure beside its target.
//
//   game_bench frames N [--content DIR] [--level L]
//       Plays N frames of level L (0-based, default 0) from a fresh save, the simulated player
//       answering as `crossroads play --headless` does. Prints the heap allocations and the
//       time per frame over the second half of the frames (the first half warms up).
//   game_bench reloads N [--content DIR]
//       After a second of play, N reloads of the main scene, each into the next level's
//       template (levels 0 to 4 in turn): one frame that asks for the reload each. Prints the
//       median and the worst time, and the allocations, per reload.
//
// Output: one "name value" line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/player.h"
#include "app/core/session.h"
#include "bench/alloc_count.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "game/saved_progress.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr float kFrameTime = 1.0f / 60.0f;

struct Args {
  std::string mode;
  int count = 0;
  fs::path content;
  int level = 0;
};

int Usage() {
  std::fprintf(stderr,
               "usage: game_bench frames N [--content DIR] [--level L]\n"
               "       game_bench reloads N [--content DIR]\n");
  return 2;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A fresh save folder holding only the level to play.
fs::path FreshSave(int level) {
  const fs::path dir = fs::temp_directory_path() / ("crossroads-game-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  engine::FilePrefs(dir / "prefs.json").SetInt(crossroads::saved::kLevelKey, level);
  return dir;
}

std::unique_ptr<crossroads::Session> Open(const Args& args, const fs::path& save) {
  crossroads::Options options;
  options.frontend = crossroads::Frontend::headless;
  options.saveDir = save;
  options.contentDir = args.content;
  std::string error;
  std::unique_ptr<crossroads::Session> session = crossroads::Session::Open(options, error);
  if (!session) std::fprintf(stderr, "game_bench: %s\n", error.c_str());
  return session;
}

int Frames(const Args& args) {
  const fs::path save = FreshSave(args.level);
  std::unique_ptr<crossroads::Session> session = Open(args, save);
  if (!session) return 1;
  engine::World& world = session->world();
  crossroads::Player player(world, {}, std::nullopt);
  world.trace().AddEventListener([&player](const engine::TraceEvent& event) { player.See(event); });

  const int warm = args.count / 2;
  std::uint64_t allocations = 0;
  Clock::time_point start;
  for (int i = 0; i < args.count; ++i) {
    if (i == warm) {
      allocations = bench::Allocations();
      start = Clock::now();
    }
    session->Step(kFrameTime);
    player.AfterFrame();
  }
  const double measured = static_cast<double>(args.count - warm);
  std::printf("frames %d\n", args.count);
  std::printf("objects %zu\n", world.ObjectCount());
  std::printf("allocs_per_frame %.3f\n", static_cast<double>(bench::Allocations() - allocations) / measured);
  std::printf("us_per_frame %.3f\n", 1000.0 * Ms(Clock::now() - start) / measured);
  session.reset();
  fs::remove_all(save);
  return 0;
}

int Reloads(const Args& args) {
  const fs::path save = FreshSave(0);
  std::unique_ptr<crossroads::Session> session = Open(args, save);
  if (!session) return 1;
  engine::World& world = session->world();
  // The level to load is set in memory: a file write per reload is not the reload's cost.
  world.SetPrefs(std::make_unique<engine::MemoryPrefs>());
  for (int i = 0; i < 60; ++i) session->Step(kFrameTime);

  std::vector<double> times;
  std::uint64_t allocations = 0;
  std::size_t objects = 0;
  for (int i = 0; i < args.count; ++i) {
    world.prefs().SetInt(crossroads::saved::kLevelKey, (i + 1) % 5);
    world.RequestReload(0);
    const std::uint64_t before = bench::Allocations();
    const Clock::time_point start = Clock::now();
    session->Step(kFrameTime);
    times.push_back(Ms(Clock::now() - start));
    allocations += bench::Allocations() - before;
    objects = std::max(objects, world.ObjectCount());
  }
  std::sort(times.begin(), times.end());
  std::printf("reloads %d\n", args.count);
  std::printf("objects %zu\n", objects);
  if (!times.empty()) {
    std::printf("ms_per_reload_median %.4f\n", times[times.size() / 2]);
    std::printf("ms_per_reload_worst %.4f\n", times.back());
    std::printf("allocs_per_reload %.1f\n", static_cast<double>(allocations) / static_cast<double>(args.count));
  }
  session.reset();
  fs::remove_all(save);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (argc < 3) return Usage();
  args.mode = argv[1];
  args.count = std::atoi(argv[2]);
  if (args.count <= 0) return Usage();
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--content" && i + 1 < argc) {
      args.content = argv[++i];
    } else if (arg == "--level" && i + 1 < argc) {
      args.level = std::atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  crossroads::RegisterAllComponents();
  if (args.mode == "frames") return Frames(args);
  if (args.mode == "reloads") return Reloads(args);
  return Usage();
}
