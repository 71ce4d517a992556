// The game in its window at 720x1280, under whatever GL the machine has (Mesa's llvmpipe here),
// over the whole first level: the simulated player answers 0, 1, 0 and every frame is stepped
// by the fixed frame time, drawn and swapped, as a player sees it. bench/perf.py runs it under
// Xvfb (beside glmark2's build scene, for the frame times) and under SDL's offscreen driver
// (for the memory).
//
//   window_bench [--frames N] [--steady M] [--frame-log FILE]
//       --frames N        stop after N frames (default: when the first level ends)
//       --steady M        the steady-state stretch: frames M/2 to M (default 2400), the frames
//                         `game_bench frames M` counts headless
//       --frame-log FILE  write each frame's number and time in ms, one a line
//
// Output: one "name value" line per figure: the frame time's median, 99th percentile and
// worst (the first frame, which builds the shaders, apart), heap allocations per frame (the
// program's own, and apart from them the GL driver's: llvmpipe compiles a shader variant with
// LLVM when it first meets a combination of state) over the steady-state stretch and over the
// whole level after its first second (the game's events included: saves, analytics, spawns,
// captions), and the resident memory after the first second, at the end and at peak.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "app/window/window_loop.h"
#include "bench/alloc_count.h"
#include "engine/world.h"

namespace {

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[index];
}

double Now() {
  return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
}

// A /proc/self/status figure in megabytes ("VmRSS", "VmHWM").
double StatusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':')
      return std::atof(line.c_str() + length + 1) / 1024.0;
  }
  return 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  int frameLimit = 60 * 300;
  const char* frameLog = nullptr;
  int steadyEnd = 2400;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frameLimit = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--steady") == 0 && i + 1 < argc) {
      steadyEnd = std::max(2, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--frame-log") == 0 && i + 1 < argc) {
      frameLog = argv[++i];
    } else {
      std::fprintf(stderr, "usage: window_bench [--frames N] [--steady M] [--frame-log FILE]\n");
      return 2;
    }
  }
  const std::filesystem::path saveDir =
      std::filesystem::temp_directory_path() / ("crossroads-window-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(saveDir);

  bench::CountLibraryAllocationsApart();
  crossroads::Options options;
  options.frontend = crossroads::Frontend::window;
  options.saveDir = saveDir;
  options.answers = {0, 1, 0};
  options.fixedFrame = true;
  crossroads::WindowSettings settings;
  settings.fixedFrame = true;
  settings.vsync = false;
  std::string error;
  std::unique_ptr<crossroads::WindowLoop> loop = crossroads::WindowLoop::Open(options, settings, error);
  if (!loop) {
    std::fprintf(stderr, "window_bench: %s\n", error.c_str());
    return 1;
  }
  bool levelDone = false;
  loop->session().world().trace().AddEventListener([&](const engine::TraceEvent& e) {
    if (e.type == "analytics" && e.Text("status") == "complete") levelDone = true;
  });

  constexpr int kWarm = 60;  // the first second: shaders, glyphs, first uploads
  std::vector<double> frames;
  frames.reserve(static_cast<std::size_t>(frameLimit));  // not counted among the game's allocations
  double firstFrame = 0.0, rssWarm = 0.0;
  std::uint64_t allocations = 0, libraryAllocations = 0;
  // The steady-state stretch, as game_bench counts it: the second half of its frames.
  const int steadyStart = steadyEnd / 2;
  std::uint64_t steadyAllocations[2] = {}, steadyLibrary[2] = {};
  // CROSSROADS_TRACE_ALLOCS=N: the call stack of every allocation of one frame in N after the
  // first second, on stderr.
  const char* traceEnv = std::getenv("CROSSROADS_TRACE_ALLOCS");
  const int traceFrames = traceEnv ? std::atoi(traceEnv) : 0;
  int frame = 0;
  for (; frame < frameLimit && !levelDone; ++frame) {
    if (frame == kWarm) {
      allocations = bench::OwnAllocations();
      libraryAllocations = bench::LibraryAllocations();
      rssWarm = StatusMb("VmRSS");
    }
    if (frame == steadyStart || frame == steadyEnd) {
      const int k = frame == steadyEnd ? 1 : 0;
      steadyAllocations[k] = bench::OwnAllocations();
      steadyLibrary[k] = bench::LibraryAllocations();
    }
    if (traceFrames > 0) {
      const bool traced = frame >= kWarm && (frame - kWarm) % traceFrames == 0;
      if (traced) std::fprintf(stderr, "frame %d\n", frame);
      bench::TraceAllocations(traced);
    }
    const double start = Now();
    if (!loop->Frame()) break;
    loop->Swap();
    const double took = Now() - start;
    if (frame == 0) {
      firstFrame = took;
    } else {
      frames.push_back(took);
    }
  }
  bench::TraceAllocations(false);
  if (frame <= steadyEnd) {
    // The run stopped at or before the stretch's end: it ends at the last frame.
    steadyAllocations[1] = bench::OwnAllocations();
    steadyLibrary[1] = bench::LibraryAllocations();
  }
  const int steadyFrames = std::min(frame, steadyEnd) - steadyStart;
  const double level = std::max(1, frame - kWarm);
  std::printf("driver %s\n", loop->window().description().c_str());
  std::printf("frames %d\n", frame);
  std::printf("level_done %d\n", levelDone ? 1 : 0);
  std::printf("first_frame_ms %.2f\n", firstFrame);
  std::printf("frame_mean_ms %.3f\n",
              frames.empty() ? 0.0 : std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(frames.size()));
  std::printf("frame_p50_ms %.3f\n", Percentile(frames, 0.50));
  std::printf("frame_p99_ms %.3f\n", Percentile(frames, 0.99));
  std::printf("frame_worst_ms %.3f\n", Percentile(frames, 1.0));
  if (steadyFrames > 0) {
    std::printf("steady_frames %d-%d\n", steadyStart, steadyStart + steadyFrames);
    std::printf("allocs_per_frame %.3f\n", static_cast<double>(steadyAllocations[1] - steadyAllocations[0]) / steadyFrames);
    std::printf("driver_allocs_per_frame %.2f\n", static_cast<double>(steadyLibrary[1] - steadyLibrary[0]) / steadyFrames);
  }
  std::printf("level_allocs_per_frame %.3f\n",
              frame > kWarm ? static_cast<double>(bench::OwnAllocations() - allocations) / level : 0.0);
  std::printf("level_driver_allocs_per_frame %.2f\n",
              frame > kWarm ? static_cast<double>(bench::LibraryAllocations() - libraryAllocations) / level : 0.0);
  std::printf("rss_after_1s_mb %.1f\n", rssWarm);
  std::printf("rss_end_mb %.1f\n", StatusMb("VmRSS"));
  std::printf("rss_peak_mb %.1f\n", StatusMb("VmHWM"));
  if (frameLog) {
    // Written after the run, so the logging never lands in a frame's time.
    std::FILE* log = std::fopen(frameLog, "w");
    if (!log) {
      std::fprintf(stderr, "window_bench: cannot write %s\n", frameLog);
      return 1;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) std::fprintf(log, "%zu %.3f\n", i + 1, frames[i]);
    std::fclose(log);
  }
  loop.reset();
  std::filesystem::remove_all(saveDir);
  return 0;
}
