// Rendered frame time of the first level at 720x1280, as a phone-sized window shows it, under
// whatever GL the machine has (Mesa's llvmpipe on the build machines: SDL's offscreen driver
// when there is no X server). The simulated player answers 0, 1, 0; every frame is stepped,
// drawn and finished (glFinish), and the per-frame times give the median and the worst
// against the 16.6 ms budget of a 60 Hz phone. The first frame, which compiles the shaders,
// is reported on its own. CROSSROADS_CONTENT names another content folder to measure.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/session.h"
#include "app/window/window_loop.h"
#include "engine/world.h"
#include "render/gl.h"

namespace {

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t index =
      std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[index];
}

double Now() {
  return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

void BM_RenderFirstLevel(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const std::filesystem::path saveDir = std::filesystem::temp_directory_path() / "crossroads-render-bench";

  for (auto _ : state) {
    std::filesystem::remove_all(saveDir);
    crossroads::Options options;
    options.frontend = crossroads::Frontend::window;
    options.saveDir = saveDir;
    if (const char* content = std::getenv("CROSSROADS_CONTENT"); content && *content)
      options.contentDir = content;
    options.answers = {0, 1, 0};
    options.fixedFrame = true;
    crossroads::WindowSettings settings;
    settings.fixedFrame = true;
    settings.vsync = false;
    std::string error;
    std::unique_ptr<crossroads::WindowLoop> loop = crossroads::WindowLoop::Open(options, settings, error);
    if (!loop) {
      state.SkipWithError(error.c_str());
      return;
    }
    bool levelDone = false;
    loop->session().world().trace().AddListener([&](const nlohmann::json& r) {
      if (r.value("type", "") == "analytics" && r.value("status", "") == "complete") levelDone = true;
    });
    std::vector<double> draw, frame;
    double firstFrame = 0.0;
    int shapes = 0;
    for (int i = 0; i < 60 * 300 && !levelDone; ++i) {
      const double start = Now();
      loop->Frame();
      glFinish();
      const double finished = Now();
      loop->Swap();
      const double swapped = Now();
      if (i == 0) {
        firstFrame = swapped - start;
        continue;
      }
      draw.push_back(loop->lastDrawMs() + (finished - start - loop->lastStepMs() - loop->lastDrawMs()));
      frame.push_back(swapped - start);
      shapes = std::max(shapes, loop->renderer().sceneStats().instances);
    }
    state.counters["frames"] = static_cast<double>(frame.size());
    state.counters["shapes_max"] = shapes;
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["draw_median_ms"] = Percentile(draw, 0.5);
    state.counters["draw_p95_ms"] = Percentile(draw, 0.95);
    state.counters["draw_worst_ms"] = Percentile(draw, 1.0);
    state.counters["frame_median_ms"] = Percentile(frame, 0.5);
    state.counters["frame_p95_ms"] = Percentile(frame, 0.95);
    state.counters["frame_worst_ms"] = Percentile(frame, 1.0);
    state.SetLabel(loop->window().description());
    if (!levelDone) state.SkipWithError("the first level did not end");
  }
  std::filesystem::remove_all(saveDir);
}
BENCHMARK(BM_RenderFirstLevel)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
