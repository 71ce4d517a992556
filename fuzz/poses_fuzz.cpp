// Fuzz target: the pose library. Read a library file's text as the renderer does, then sample
// every clip it has (the character's, each figure's and the widgets') at times in and far
// outside their length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/content.h"
#include "engine/log.h"
#include "render/poses.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetSink([](engine::LogLevel, std::string_view, std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nlohmann::json json;
  try {
    json = engine::ParseContentJson(std::string_view(reinterpret_cast<const char*>(data), size), "poses.json");
  } catch (const engine::ContentError&) {
    return 0;
  }
  render::PoseLibrary library;
  std::string error;
  if (!library.LoadJson(json, "poses.json", &error)) return 0;

  const float times[] = {0.0f, 0.01f, 0.5f, 1.0f, 2.5f, 1e6f, 3e38f, -1.0f, -3e38f,
                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  volatile float sink = 0.0f;  // keeps the samples from being optimised away
  for (const auto& [name, body] : json["clips"].items()) {
    (void)body;
    for (float t : times) sink = sink + library.Sample(name, t).rotation[0].w;
  }
  if (json.contains("figures")) {
    for (const auto& [controller, clips] : json["figures"].items()) {
      const render::Figure* figure = library.FindFigure(controller);
      if (!figure) __builtin_trap();  // a library that loaded has every figure it names
      for (const auto& [name, body] : clips.items()) {
        (void)body;
        for (float t : times) sink = sink + library.SampleFigure(*figure, name, t).rootOffset.y;
      }
    }
  }
  if (json.contains("widgets")) {
    for (const auto& [name, body] : json["widgets"].items()) {
      (void)body;
      for (float t : times) sink = sink + library.SampleWidget(name, t).alpha;
    }
  }
  return 0;
}
