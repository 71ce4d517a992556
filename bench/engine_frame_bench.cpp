// One engine frame of a synthetic scene the size of a level: 300 objects in a hierarchy, 50
// timed sequences that keep restarting on mixed waits, and 20 animation controllers that
// evaluate every frame. Reports the time per frame and the heap allocations per frame,
// counted by replacing the global operator new in this binary.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include <nlohmann/json.hpp>  // the controllers' definition

#include "bench/alloc_count.h"
#include "engine/animator.h"
#include "engine/world.h"

namespace {
using engine::Vec3;

constexpr int kObjects = 300;
constexpr int kRoots = 4;
constexpr int kSequencers = 50;
constexpr int kEvaluators = 20;
constexpr float kFrameTime = 1.0f / 60.0f;
std::uint64_t g_rounds = 0;  // sequences finished and restarted

// Walks its object to a new spot with the smooth-motion scheme between mixed waits, then
// starts its next round from inside the finishing one, so that one sequence is always live.
class Sequencer : public engine::Component {
 public:
  explicit Sequencer(int seed) : seed_(seed) {}
  void OnCreate() override { StartSequence(Round()); }

 private:
  engine::Sequence Round() {
    co_await engine::WaitScaled(0.05 + 0.01 * (seed_ % 7));
    co_await engine::WaitFrame();
    const Vec3 from = object().localPosition();
    const Vec3 to = from + Vec3{(seed_ % 3) - 1.0f, 0.0f, ((seed_ + round_) % 5) - 2.0f};
    for (float t = 0.0f; t < 1.0f;) {
      t = engine::Clamp01(t + world().clock().deltaTime() / 0.25f);
      object().SetLocalPosition(engine::Lerp(from, to, t));
      co_await engine::WaitFrame();
    }
    co_await engine::WaitReal(0.03 * (1 + seed_ % 4));
    ++round_;
    ++g_rounds;
    StartSequence(Round());
  }

  int seed_;
  int round_ = 0;
};

// Every controller cycles between two one-shots, so that each one enters a state and blends
// about once a second, and checks its transitions every evaluation.
const nlohmann::json& ControllerDefinition() {
  static const nlohmann::json definition = nlohmann::json::parse(R"({
    "states": [
      { "name": "idle", "length": 1.2, "loop": false, "next": "wave" },
      { "name": "wave", "length": 1.0, "loop": false, "next": "idle" }
    ],
    "triggers": ["wave", "idle"],
    "transitions": [
      { "from": "any", "trigger": "wave", "to": "wave" },
      { "from": "wave", "trigger": "idle", "to": "idle" }
    ],
    "start": "idle"
  })");
  return definition;
}

void BuildScene(engine::World& world) {
  std::vector<engine::SceneObject*> objects;
  objects.reserve(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    engine::SceneObject* parent = i < kRoots ? nullptr : objects[static_cast<std::size_t>((i - kRoots) / 3)];
    engine::SceneObject& o = world.CreateObject("o" + std::to_string(i), parent);
    o.SetLocalPosition({static_cast<float>(i % 7), 0.0f, static_cast<float>(i % 5)});
    o.SetLocalRotation(engine::Euler(0.0f, static_cast<float>(i * 13 % 360), 0.0f));
    objects.push_back(&o);
  }
  // Spread over the hierarchy, leaves included, so that the hierarchy walks are realistic.
  for (int i = 0; i < kSequencers; ++i) objects[static_cast<std::size_t>(i * 6 + 1)]->AddComponent<Sequencer>(i);
  for (int i = 0; i < kEvaluators; ++i) objects[static_cast<std::size_t>(i * 15 + 2)]->AddComponent<engine::Animator>().SetController(ControllerDefinition());
}

void BM_EngineFrame(benchmark::State& state) {
  engine::World world;
  BuildScene(world);
  // Ten seconds of play: every sequence has restarted many times and every list has grown
  // to its steady size.
  for (int i = 0; i < 600; ++i) world.Step(kFrameTime);

  const std::uint64_t allocationsBefore = bench::Allocations();
  const std::uint64_t roundsBefore = g_rounds;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) world.Step(kFrameTime);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::uint64_t allocations = bench::Allocations() - allocationsBefore;

  const double frames = static_cast<double>(state.iterations());
  const double msPerFrame = std::chrono::duration<double, std::milli>(elapsed).count() / frames;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  state.counters["pct_of_16.6ms"] = 100.0 * msPerFrame / 16.6;
  state.counters["restarts_per_frame"] = static_cast<double>(g_rounds - roundsBefore) / frames;
  state.counters["live_sequences"] = static_cast<double>(world.LiveSequenceCount());
  state.counters["objects"] = static_cast<double>(world.ObjectCount());
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
