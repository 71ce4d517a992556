// The legibility meter: the id passes counted.
#include "app/view/legibility.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "actors/character.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/scene_object.h"
#include "engine/shape.h"
#include "engine/world.h"
#include "game/game.h"

namespace crossroads {
namespace {

constexpr float kCanvasHeight = 1280.0f;

engine::SceneObject* FindNamed(engine::SceneObject& object, std::string_view name) {
  if (object.name() == name) return &object;
  for (engine::SceneObject* child : object.children()) {
    if (engine::SceneObject* found = FindNamed(*child, name)) return found;
  }
  return nullptr;
}

void AddTree(const engine::SceneObject& object, std::unordered_set<const engine::SceneObject*>& out) {
  out.insert(&object);
  for (const engine::SceneObject* child : object.children()) AddTree(*child, out);
}

// Whether anything at or below `object` has a shape to draw (a place to look at has none).
bool HasShapes(const engine::SceneObject& object) {
  if (!object.activeSelf()) return false;
  if (const auto* shape = object.GetComponent<engine::Shape>(); shape && shape->color.a > 0.0f) return true;
  for (const engine::SceneObject* child : object.children()) {
    if (HasShapes(*child)) return true;
  }
  return false;
}

// What stands in front, as the level names it: the character it belongs to, else its path
// below the level's root cut to two names ("Stage0/Bench", "Bus/Front").
std::string NameOf(const engine::SceneObject* object) {
  for (const engine::SceneObject* up = object; up; up = up->parent()) {
    if (up->GetComponent<Character>()) return up->name();
  }
  const Game* game = Game::Instance;
  const engine::SceneObject* level = game ? game->levelObject() : nullptr;
  std::vector<const engine::SceneObject*> chain;
  for (const engine::SceneObject* up = object; up && up != level; up = up->parent()) chain.push_back(up);
  std::string name;
  for (std::size_t i = 0; i < 2 && i < chain.size(); ++i) {
    if (!name.empty()) name += "/";
    name += chain[chain.size() - 1 - i]->name();
  }
  return name;
}

// The angle between the posed head's forward (+z) and the way from it to the camera.
std::optional<float> FacingOf(engine::SceneObject& object, engine::SceneObject& head,
                              const render::FigureLibraries& figures, const engine::Camera& camera) {
  const engine::Animator* animator = object.GetComponentInChildren<engine::Animator>();
  for (const engine::SceneObject* up = object.parent(); !animator && up; up = up->parent())
    animator = up->GetComponent<engine::Animator>();
  if (!animator) return std::nullopt;
  render::PosedFigure figure;
  render::PoseFigure(animator->object(), *animator, figures, figure);
  const glm::mat4 matrix = render::PosedWorldMatrix(head, figure);
  const engine::Vec3 forward(matrix[2]);
  const engine::Vec3 toCamera = camera.object().position() - render::HeadFromMatrix(matrix, head, figure).centre;
  if (glm::length(forward) < 1e-6f || glm::length(toCamera) < 1e-6f) return std::nullopt;
  const float cosine = glm::dot(glm::normalize(forward), glm::normalize(toCamera));
  return glm::degrees(std::acos(std::clamp(cosine, -1.0f, 1.0f)));
}

}  // namespace

void LegibilityMeter::Measure(engine::World& world, ShotSample& sample, const std::vector<engine::SceneObject*>& objects) {
  const engine::Camera* camera = world.MainCamera();
  if (!camera) return;
  if (!scene_.DrawIds(world, figures_, kWidth, kHeight, 0.0f, nullptr, whole_, &error_)) return;
  const float unitsPerRow = kCanvasHeight / static_cast<float>(kHeight);
  for (std::size_t i = 0; i < sample.subjects.size() && i < objects.size(); ++i) {
    engine::SceneObject* object = objects[i];
    if (!object) continue;
    Framed& subject = sample.subjects[i];
    // The part read: a figure's head (the skull, what rides it, the face), else all of it. A
    // figure is a character or one posed by its own animator (the dog); the people a prop
    // holds (the seller in the van) are not the prop's head.
    const bool figure = object->GetComponent<Character>() || object->GetComponent<engine::Animator>();
    engine::SceneObject* head = figure || object->name() == "Head" ? FindNamed(*object, "Head") : nullptr;
    engine::SceneObject& part = head ? *head : *object;
    if (!HasShapes(part)) continue;
    std::unordered_set<const engine::SceneObject*> parts, skull;
    AddTree(part, parts);
    if (engine::SceneObject* s = head ? head->Find("Skull") : nullptr) {
      AddTree(*s, skull);
    } else {
      skull = parts;
    }
    const render::SceneRenderer::IdFilter only = [&](const engine::SceneObject& o) { return parts.contains(&o); };
    if (!scene_.DrawIds(world, figures_, kWidth, kHeight, 1.0f, &only, alone_, &error_)) return;

    Seen seen;
    int drawn = 0, shown = 0, top = alone_.height, bottom = -1;
    std::map<std::string, int> covers;
    for (int y = 0; y < alone_.height; ++y) {
      for (int x = 0; x < alone_.width; ++x) {
        if (!alone_.At(x, y)) continue;
        ++drawn;
        const int cx = x - alone_.canvasX, cy = y - alone_.canvasY;
        if (cx < 0 || cy < 0 || cx >= kWidth || cy >= kHeight) {
          ++covers["the screen's edge"];
          continue;
        }
        const float canvasY = (static_cast<float>(kHeight - cy) - 0.5f) * unitsPerRow;
        const engine::SceneObject* front = whole_.At(cx, cy);
        if (front && !parts.contains(front)) {
          bool itself = false;
          for (const engine::SceneObject* up = front; up && !itself; up = up->parent()) itself = up == object;
          ++covers[itself ? "its own body" : NameOf(front)];
        } else if (canvasY > sample.area.top || canvasY < sample.area.bottom) {
          ++covers[sample.area.buttons && canvasY < sample.area.bottom ? "the answers" : "the interface"];
        } else if (front) {
          ++shown;
        }
      }
    }
    seen.visible = drawn > 0 ? static_cast<float>(shown) / static_cast<float>(drawn) : 0.0f;
    // The skull's rows drawn by itself (the hair over it left out; a prop: all of it).
    if (skull.size() != parts.size()) {
      const render::SceneRenderer::IdFilter skullOnly = [&](const engine::SceneObject& o) { return skull.contains(&o); };
      if (!scene_.DrawIds(world, figures_, kWidth, kHeight, 1.0f, &skullOnly, alone_, &error_)) return;
    }
    for (int y = 0; y < alone_.height; ++y) {
      for (int x = 0; x < alone_.width; ++x) {
        if (!alone_.At(x, y)) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        break;
      }
    }
    seen.height = bottom >= top ? static_cast<float>(bottom - top + 1) * unitsPerRow : 0.0f;
    std::vector<std::pair<int, std::string>> ranked;
    for (const auto& [name, count] : covers) ranked.emplace_back(count, name);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; k < ranked.size() && k < 3 && drawn > 0; ++k) {
      const int percent = static_cast<int>(std::lround(100.0 * ranked[k].first / drawn));
      if (percent == 0) continue;
      if (!seen.hiddenBy.empty()) seen.hiddenBy += ", ";
      seen.hiddenBy += ranked[k].second + " " + std::to_string(percent) + "%";
    }
    if (drawn == 0) seen.hiddenBy = "not drawn: too small, or far off screen";
    seen.head = head != nullptr;
    if (head) seen.facing = FacingOf(*object, *head, figures_, *camera);
    subject.seen = seen;
  }
}

}  // namespace crossroads
