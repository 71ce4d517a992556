// A figure as it is drawn: the pose its Animator's state gives, proportioned and dressed by its
// looks, and the placement of every joint that follows. CPU only (no GL), so that tools and
// tests can ask where a character's head is in a frame; the scene renderer draws from the same
// placements. Nothing here writes the game world.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "render/looks.h"
#include "render/poses.h"

namespace engine {
class Animator;
class Look;
class SceneObject;
}  // namespace engine

namespace render {

// The two libraries a figure is drawn from, read from a content folder
// (poses/poses.json, poses/looks.json).
struct FigureLibraries {
  PoseLibrary poses;
  LookLibrary looks;
  bool Load(const std::filesystem::path& contentRoot, std::string* error);
};

// The figure whose root is an Animator's object: its pose and, for the character template, its
// resolved look (other figures, a dog, have none).
struct PosedFigure {
  const engine::SceneObject* root = nullptr;       // the object with the Animator
  const engine::SceneObject* character = nullptr;  // the object the look is read from
  const Figure* figure = nullptr;                  // nullptr: the character template's joints
  Pose pose;
  ResolvedLook look;
  bool dressed = false;  // the look applies (the character template with a looks library)
  Expression expression = Expression::neutral;
  float time = 0.0f;  // the world's scaled clock, for blinks
};

// Whether an object is a character template's model: one of its first few levels holds the
// "Hips" joint (interface animators and props have none and are left unposed).
bool HoldsCharacterJoints(const engine::SceneObject& object);

// The lowest and highest point along y of the shown shapes at and below `object` (what floats
// over a head left out), `relative` placing `object` in the axes measured in.
void ShapesSpanY(const engine::SceneObject& object, const glm::mat4& relative, float& low, float& high);

// What is shown for drawing, when that is not each object's own flag (a portrait's lists).
using ShownFn = std::function<bool(const engine::SceneObject&)>;

// Poses the figure rooted at `root` (which carries `animator`) for this frame: in its
// controller's state, or in the state `pose`, `poseTime` seconds in (a portrait: still, at its
// start); its looks are those shown by `shown` (default: by each object's own flag).
void PoseFigure(const engine::SceneObject& root, const engine::Animator& animator, const FigureLibraries& libraries,
                PosedFigure& out, const std::string* pose = nullptr, const ShownFn* shown = nullptr,
                float poseTime = 0.0f);

// The joint an object of a posed figure stands for (a Joint, or a figure's joint), or -1.
int JointOf(const engine::SceneObject& object, const PosedFigure& figure);

// The local matrix of `object` as drawn within `figure`: the figure's root moved and turned by
// the pose and sized by the look's height, joints turned by the pose (and the look's stoop),
// shoulders, hips and head proportioned by the look. Any other object keeps its placement.
glm::mat4 PosedLocalMatrix(const engine::SceneObject& object, const PosedFigure& figure);

// The world matrix of `object`, a descendant of `figure`'s root (or the root), as drawn: its
// parents' placements composed from the root's parent down, each posed.
glm::mat4 PosedWorldMatrix(const engine::SceneObject& object, const PosedFigure& figure);

// A shape's size within a dressed figure: the chest, belly and pelvis take the look's build.
engine::Vec3 PosedShapeSize(const engine::SceneObject& object, const PosedFigure& figure, engine::Vec3 size);

// Where a character's head is drawn: the centre of the skull, the world-space distance from it
// to the top of whatever is on the head (hair, headwear, hat), and the head's world matrix.
struct HeadPlacement {
  engine::Vec3 centre{0.0f};
  float radius = 0.0f;
  engine::Vec3 top() const { return centre + engine::Vec3{0.0f, radius, 0.0f}; }
  glm::mat4 matrix{1.0f};
};

// The head of the character template instance `character` (the object with the Character, or
// its model) in its current pose; nullopt when it has no posed Head joint.
std::optional<HeadPlacement> PosedHead(const engine::SceneObject& character, const FigureLibraries& libraries);

// The head's top in the head's own axes: the highest point of its shapes and of the look's
// parts that ride it.
HeadPlacement HeadFromMatrix(const glm::mat4& headMatrix, const engine::SceneObject& head, const PosedFigure& figure);

}  // namespace render
