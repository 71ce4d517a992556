// Fuzz target: animation controllers. Read a controller file's text as the content loader
// does and compile it; when it compiles, drive an animator of it with a few hundred calls drawn
// from the input (play a state, set or reset a trigger, set a bool, by the names it declares
// and by unknown ones), each followed by a frame of a drawn length. The animator must stay
// in one of its states (none only when it has none), with a finite time and a blend within 0
// and 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animator.h"
#include "engine/content.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr int kCalls = 300;

// The names of a list in the definition (`key` on each entry when given), as far as they are
// texts; the compiler has checked the rest.
std::vector<std::string> NamesOf(const nlohmann::json& root, const char* list, const char* key = nullptr) {
  std::vector<std::string> names;
  const auto it = root.find(list);
  if (it == root.end() || !it->is_array()) return names;
  for (const nlohmann::json& entry : *it) {
    const nlohmann::json* name = key ? (entry.is_object() && entry.contains(key) ? &entry[key] : nullptr) : &entry;
    if (name && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetSink([](engine::LogLevel, std::string_view, std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json json;
  try {
    json = engine::ParseContentJson(text, "animators/fuzz.json");
  } catch (const engine::ContentError&) {
    return 0;
  }
  engine::World world;
  engine::Animator& animator = world.CreateObject("Fuzz").AddComponent<engine::Animator>();
  if (!animator.SetController(json, "animators/fuzz.json")) {
    Check(animator.currentState().empty());
    return 0;
  }
  const std::vector<std::string> states = NamesOf(json, "states", "name");
  std::vector<std::string> triggers = NamesOf(json, "triggers");
  std::vector<std::string> bools = NamesOf(json, "bools");
  for (auto* names : {&triggers, &bools}) names->push_back("unknown");
  std::vector<std::string> playable = states;
  playable.push_back("unknown");

  // The calls follow from the input, so that a crash replays.
  std::minstd_rand random(static_cast<std::uint32_t>(std::hash<std::string_view>{}(text)));
  const auto pick = [&](const std::vector<std::string>& names) -> const std::string& {
    return names[random() % names.size()];
  };
  const float frames[] = {0.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 0.1f, 1.0f / 3.0f, 5.0f, 1e30f};
  for (int call = 0; call < kCalls; ++call) {
    switch (random() % 5) {
      case 0: animator.Play(pick(playable)); break;
      case 1: animator.SetTrigger(pick(triggers)); break;
      case 2: animator.ResetTrigger(pick(triggers)); break;
      case 3: animator.SetBool(pick(bools), random() % 2 == 0); break;
      default: animator.SetEnabled(random() % 4 != 0); break;
    }
    world.Step(frames[random() % std::size(frames)]);
    const std::string& state = animator.currentState();
    // A controller with states always stands in one (its start, unless another was entered).
    Check(state.empty() == states.empty() && (state.empty() || animator.HasState(state)));
    Check(animator.previousState().empty() || animator.HasState(animator.previousState()));
    Check(std::isfinite(animator.stateTime()) && animator.stateTime() >= 0.0f);
    Check(animator.blend() >= 0.0f && animator.blend() <= 1.0f);
  }
  return 0;
}
