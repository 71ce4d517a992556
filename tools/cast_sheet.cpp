// cast_sheet: every kind of figure as the game draws it, on one PNG for review (docs/art.md).
// A row per kind: the figure standing, seen from the front, the side and the back (on sky,
// grass and street, so the outline shows against each), then its face in each of the five
// expressions and with the eyes shut, with the skull 60 canvas units tall (a medium shot) and
// below at 30 (a wide one). A pixel of the sheet is a canvas unit. The figures are the
// character template dressed by the looks library, as in play; children at the scale the
// levels give them.
//
//   cast_sheet [--out FILE] [--content DIR]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/data_dirs.h"
#include "app/core/session.h"
#include "app/window/gl_window.h"
#include "engine/content.h"
#include "engine/look.h"
#include "engine/scene_object.h"
#include "engine/shape.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "render/figure.h"
#include "render/renderer.h"
#include "tools/sheet_image.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec3;
using tools::Rgba;

struct Kind {
  const char* label;
  const char* figure;
  const char* headwear;  // nullptr: the kind's own
  float scale;           // as the levels stand it
};
// The kinds of looks.json, children at the levels' usual scale, and the player's character.
constexpr Kind kKinds[] = {
    {"man", "man", nullptr, 1.0f},        {"woman", "woman", nullptr, 1.0f},
    {"boy (0.8)", "boy", nullptr, 0.8f},  {"girl (0.8)", "girl", nullptr, 0.8f},
    {"old man", "oldMan", nullptr, 1.0f}, {"old woman", "oldWoman", nullptr, 1.0f},
    {"hero", "man", "cap", 1.0f},
};

struct Face {
  const char* label;
  render::Expression expression;
  bool shut;
};
constexpr Face kFaces[] = {
    {"neutral", render::Expression::neutral, false}, {"happy", render::Expression::happy, false},
    {"sad", render::Expression::sad, false},         {"angry", render::Expression::angry, false},
    {"scared", render::Expression::scared, false},   {"blink", render::Expression::neutral, true},
};

constexpr int kMargin = 12, kHeader = 34, kLabel = 22;
constexpr int kBodyW = 170, kBodyH = 330;
constexpr int kFaceCell = 104, kSmallCell = 52;
constexpr int kRowH = kLabel + kBodyH + 8;
constexpr int kFacesX = kMargin + 3 * kBodyW + 24;
constexpr int kSheetW = kFacesX + 6 * kFaceCell + kMargin;
constexpr int kSheetH = kHeader + static_cast<int>(std::size(kKinds)) * kRowH + kMargin;

constexpr Rgba kPaper{246, 244, 238, 255};
constexpr Rgba kInk{40, 40, 48, 255};
constexpr Rgba kBackdrops[3] = {{158, 204, 242, 255}, {106, 154, 74, 255}, {62, 64, 70, 255}};
constexpr Rgba kFaceBackdrop{214, 222, 232, 255};

void Fill(int x, int yTop, int w, int h, Rgba c) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, kSheetH - yTop - h, w, h);
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "cast_sheet: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out = "docs/art/cast.png";
  fs::path content = crossroads::DefaultContentDir();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--content") == 0 && i + 1 < argc) {
      content = argv[++i];
    } else {
      std::fprintf(stderr, "usage: cast_sheet [--out FILE] [--content DIR]\n");
      return 2;
    }
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  crossroads::GlWindow window;
  if (!window.Open("cast sheet", kSheetW, kSheetH, false, false, false, false, &error)) return Fail(error);
  render::Renderer renderer;
  if (!renderer.Init(window.dialect(), content, &error)) return Fail(error);
  tools::Font font;
  if (!font.Load(crossroads::DefaultFontDir() / "DejaVuSans.ttf")) return Fail("no DejaVuSans.ttf");

  crossroads::RegisterAllComponents();
  engine::World world;
  engine::ContentLoader loader{content};
  world.SetTemplateSource(&loader);
  render::SceneRenderer& scene = renderer.scene();
  engine::FigureView& view = world.CreateObject("View").AddComponent<engine::FigureView>();

  Fill(0, 0, kSheetW, kSheetH, kPaper);
  struct Label {
    std::string text;
    int x, y;
  };
  std::vector<Label> labels = {{"front", kMargin, kHeader - 10},
                               {"side", kMargin + kBodyW, kHeader - 10},
                               {"back", kMargin + 2 * kBodyW, kHeader - 10}};
  for (std::size_t f = 0; f < std::size(kFaces); ++f) {
    labels.push_back({kFaces[f].label, kFacesX + static_cast<int>(f) * kFaceCell, kHeader - 10});
  }

  for (std::size_t k = 0; k < std::size(kKinds); ++k) {
    const Kind& kind = kKinds[k];
    engine::SceneObject* character = nullptr;
    try {
      character = loader.InstantiateOrThrow(world, "actors/character.json", Vec3{0.0f});
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
    engine::SceneObject* model = character->Find("Model");
    auto* look = model ? model->GetComponent<engine::Look>() : nullptr;
    if (!look) return Fail("actors/character.json: no Model with a Look");
    look->figure = kind.figure;
    if (kind.headwear) {
      look->headwear = kind.headwear;
      look->top = {0.816f, 0.314f, 0.251f, 1.0f};  // the first skin's
      look->headwearColor = look->top;
    }
    character->SetLocalScale(Vec3(kind.scale));
    character->SetRotation(engine::Euler(0.0f, 180.0f, 0.0f));  // the front toward the sun
    world.Step(1.0f / 60.0f);
    const auto head = render::PosedHead(*character, renderer.figures());
    const engine::SceneObject* headObject = model->Find("Body/Hips/Spine/Chest/Neck/Head");
    const engine::SceneObject* skull = headObject ? headObject->Find("Skull") : nullptr;
    const auto* skullShape = skull ? skull->GetComponent<engine::Shape>() : nullptr;
    if (!head || !skullShape) return Fail("actors/character.json: no posed head with a Skull");
    const float skullHeight = skullShape->size.y * glm::length(Vec3(head->matrix[1]));
    // The views are in the figure's own axes.
    const Vec3 headCentre = Vec3(glm::inverse(character->WorldMatrix()) * glm::vec4(head->centre, 1.0f));

    const int rowTop = kHeader + static_cast<int>(k) * kRowH;
    labels.push_back({kind.label, kMargin, rowTop + kLabel - 6});
    const int cellTop = rowTop + kLabel;
    view.figure = character;
    view.pose = "idle";
    render::Staging staging;
    staging.eyesShut = false;
    scene.SetStaging(staging);

    // The whole figure: one distance for every kind, so their sizes compare.
    const float fov = 30.0f, middle = 0.98f;
    const float distance = 2.3f / (2.0f * std::tan(glm::radians(0.5f * fov)));  // 2.3 units tall
    const Vec3 eyes[3] = {{0.0f, middle, distance}, {distance, middle, 0.0f}, {0.0f, middle, -distance}};
    for (int side = 0; side < 3; ++side) {
      const int x = kMargin + side * kBodyW;
      Fill(x, cellTop, kBodyW - 6, kBodyH, kBackdrops[side]);
      view.eye = eyes[side] / kind.scale;  // the view is in the figure's own (scaled) axes
      view.target = Vec3{0.0f, middle, 0.0f} / kind.scale;
      view.fieldOfView = fov;
      scene.DrawFigure(view, renderer.figures(), x, kSheetH - cellTop - kBodyH, kBodyW - 6, kBodyH);
    }

    // The faces: the skull `size` canvas units tall in a square cell, straight on.
    for (std::size_t f = 0; f < std::size(kFaces); ++f) {
      staging.face = kFaces[f].expression;
      staging.eyesShut = kFaces[f].shut;
      scene.SetStaging(staging);
      for (const int size : {60, 30}) {
        const int cell = size == 60 ? kFaceCell - 6 : kSmallCell - 4;
        const int x = kFacesX + static_cast<int>(f) * kFaceCell + (kFaceCell - 6 - cell) / 2;
        const int y = cellTop + (size == 60 ? 0 : kFaceCell + 8);
        const float faceFov = 20.0f;
        const float d = skullHeight * static_cast<float>(cell) /
                        (static_cast<float>(size) * 2.0f * std::tan(glm::radians(0.5f * faceFov)));
        Fill(x, y, cell, cell, kFaceBackdrop);
        view.eye = headCentre + Vec3{0.0f, 0.0f, d / kind.scale};
        view.target = headCentre;
        view.fieldOfView = faceFov;
        scene.DrawFigure(view, renderer.figures(), x, kSheetH - y - cell, cell, cell);
      }
    }
    labels.push_back({"skull 60", kFacesX - 2, cellTop + kFaceCell + kSmallCell + 26});
    labels.push_back({"and 30 units", kFacesX - 2, cellTop + kFaceCell + kSmallCell + 42});
    world.DestroyImmediate(character);
  }
  glFinish();
  const std::vector<std::uint8_t> rgba = render::Renderer::ReadPixels(kSheetW, kSheetH);
  tools::Image sheet(kSheetW, kSheetH, kPaper);
  sheet.PutThumbnail(rgba, kSheetW, kSheetH, 0, 0, 1, kSheetW, kSheetH);
  for (const Label& label : labels) font.Draw(sheet, label.text, label.x, label.y, 15.0f, kInk, 300);
  std::error_code ignored;
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ignored);
  if (!sheet.WritePng(out)) return Fail("cannot write " + out.string());
  std::printf("cast_sheet: %s (%dx%d)\n", out.c_str(), kSheetW, kSheetH);
  return 0;
}
