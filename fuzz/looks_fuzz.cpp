// Fuzz target: the looks library. Read a library file's text as the renderer does; when it
// loads, dress the shipped character in every figure kind it has and in each of its styles in
// turn, pose it, and place every part the renderer would draw (the styles worn and each
// expression's face) on its joint. A library that loads must be quick to draw and give finite
// placements: its counts and numbers are bounded.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>  // translate
#include <nlohmann/json.hpp>

#include "app/core/session.h"  // RegisterAllComponents
#include "engine/animator.h"
#include "engine/content.h"
#include "engine/log.h"
#include "engine/look.h"
#include "engine/world.h"
#include "render/figure.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Finite(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      if (!std::isfinite(m[c][r])) return false;
    }
  }
  return true;
}

// The shipped character, made once: each input dresses it anew.
struct Stage {
  engine::ContentLoader loader{CROSSROADS_CONTENT_DIR};
  engine::World world;
  render::FigureLibraries libraries;  // the shipped poses; the looks are the input's
  engine::SceneObject* model = nullptr;
  engine::Look* look = nullptr;
  std::vector<std::pair<const engine::SceneObject*, int>> joints;  // objects of the figure's joints
};

Stage& TheStage() {
  static Stage* stage = [] {
    auto* s = new Stage();
    std::string error;
    if (!s->libraries.Load(CROSSROADS_CONTENT_DIR, &error)) std::abort();
    s->world.SetTemplateSource(&s->loader);
    engine::SceneObject* character = s->loader.InstantiateOrThrow(s->world, "actors/character.json");
    const auto* animator = character->GetComponentInChildren<engine::Animator>();
    s->model = &animator->object();
    s->look = s->model->GetComponent<engine::Look>();
    if (!s->look) std::abort();
    std::vector<const engine::SceneObject*> stack = {s->model};
    while (!stack.empty()) {
      const engine::SceneObject* object = stack.back();
      stack.pop_back();
      const int joint = render::JointOfName(object->name());
      if (joint > 0) s->joints.emplace_back(object, joint);
      for (const engine::SceneObject* child : object->children()) stack.push_back(child);
    }
    return s;
  }();
  return *stage;
}

// What one figure may place, whatever the library: a style of each of the four categories, its
// kind's extras and its own, and here every face (the renderer places one).
constexpr std::size_t kMostPlaced =
    (4 + 2 * render::kMaxExtras + render::kExpressionCount) * render::kMaxPartsPerStyle;

// Poses the dressed model as the renderer does and places every look part on its joint.
void Draw(Stage& stage, float& sink) {
  std::size_t placed = 0;
  const auto& animator = *stage.model->GetComponent<engine::Animator>();
  render::PosedFigure figure;
  render::PoseFigure(*stage.model, animator, stage.libraries, figure);
  Check(figure.dressed);
  // Not a structured binding: clang 14 cannot capture one in the lambda.
  for (const auto& entry : stage.joints) {
    const int joint = entry.second;
    const glm::mat4 world = render::PosedWorldMatrix(*entry.first, figure);
    Check(Finite(world));
    const auto place = [&](const render::LookPart& part) {
      if (part.joint != joint) return;
      const glm::mat4 m = glm::scale(glm::translate(world, part.offset) * glm::mat4_cast(part.rotation), part.size);
      Check(Finite(m));
      sink += m[3][1];
      ++placed;
    };
    for (const render::LookStyle* style : figure.look.styles) {
      for (const render::LookPart& part : style->parts) place(part);
    }
    if (joint == static_cast<int>(render::Joint::head)) {
      for (int e = 0; e < render::kExpressionCount; ++e) {
        for (const render::LookPart& part : stage.libraries.looks.Face(static_cast<render::Expression>(e)).parts)
          place(part);
      }
    }
  }
  Check(placed <= kMostPlaced);
  const auto head = render::PosedHead(*stage.model->parent(), stage.libraries);
  Check(head && std::isfinite(head->radius) && std::isfinite(head->centre.y));
  sink += head->radius;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetSink([](engine::LogLevel, std::string_view, std::string_view) {});
  crossroads::RegisterAllComponents();
  TheStage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nlohmann::json json;
  try {
    json = engine::ParseContentJson(std::string_view(reinterpret_cast<const char*>(data), size), "looks.json");
  } catch (const engine::ContentError&) {
    return 0;
  }
  Stage& stage = TheStage();
  std::string error;
  if (!stage.libraries.looks.LoadJson(json, "looks.json", &error)) {
    Check(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  volatile float out = 0.0f;  // keeps the placements from being optimised away
  float sink = 0.0f;
  engine::Look& look = *stage.look;
  // The look of a kind in its defaults, with one style named in `category` ("" for none).
  const auto dress = [&](const std::string& figure, const std::string& category, const std::string& name) {
    look.figure = figure;
    look.hair = category == "hair" ? name : "";
    look.headwear = category == "headwear" ? name : "";
    look.legs = category == "legs" ? name : "";
    look.sleeves = category == "sleeves" ? name : "";
    look.extras.clear();
    if (category == "extras") look.extras.push_back(name);
    Check(!stage.libraries.looks.Problem(look));
    Draw(stage, sink);
  };
  for (const auto& [name, body] : json["figures"].items()) {
    (void)body;
    dress(name, "", "");
  }
  const std::string first = json["figures"].begin().key();
  for (const char* category : {"hair", "headwear", "legs", "sleeves", "extras"}) {
    if (!json.contains(category)) continue;
    for (const auto& [name, body] : json[category].items()) {
      (void)body;
      dress(first, category, name);
    }
  }
  out = sink;
  (void)out;
  return 0;
}
