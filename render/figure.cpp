// Figures as drawn: posing, proportions and the head's placement, on the CPU.
#include "render/figure.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>  // translate, scale

#include "engine/animator.h"
#include "engine/content.h"  // content files are checked before they are read
#include "engine/look.h"
#include "engine/scene_object.h"
#include "engine/shape.h"
#include "engine/world.h"

namespace render {

namespace {

using engine::Vec3;

// The object's own name is not tested. `depth` counts the levels of children still to search, so 1
// looks at direct children only and 3 reaches great-grandchildren.
bool HoldsJoints(const engine::SceneObject& object, int depth) {
  for (const engine::SceneObject* child : object.children()) {
    if (child->name() == "Hips") return true;
    if (depth > 1 && HoldsJoints(*child, depth - 1)) return true;
  }
  return false;
}

// Shown Look components below `object`, the figure's own look left out, in tree order.
void CollectOverlays(const engine::SceneObject& object, const engine::Look* base, const ShownFn* shown,
                     std::vector<const engine::Look*>& out) {
  for (const engine::SceneObject* child : object.children()) {
    // A hidden child is skipped before the recursion, so everything beneath it is left out even if
    // its own flag is set. When `shown` is given, it replaces the flags entirely.
    if (!(shown ? (*shown)(*child) : child->activeSelf())) continue;
    if (const auto* look = child->GetComponent<engine::Look>(); look && look != base) out.push_back(look);
    CollectOverlays(*child, base, shown, out);
  }
}

// How much of a larger head's growth goes down, toward the collar, rather than up.
constexpr float kHeadSink = 0.9f;

// The middle of the skull in the head's axes (the template's Skull shape).
Vec3 SkullCentre(const engine::SceneObject& head) {
  // Only the skull's position and its shape's offset count here; a head without a Skull object, or
  // whose Skull has no Shape, takes the fixed centre below.
  if (const engine::SceneObject* skull = head.Find("Skull")) {
    if (const auto* shape = skull->GetComponent<engine::Shape>()) return skull->localPosition() + shape->offset;
  }
  return {0.0f, 0.14f, 0.0f};
}

}  // namespace

// Both paths are checked before either file is read, and the looks are not read if the poses fail
// to load. A refused path writes its message through `error`, so callers must pass a real string.
bool FigureLibraries::Load(const std::filesystem::path& contentRoot, std::string* error) {
  // The libraries are content: a link out of the content folder, or a pipe, is refused.
  for (const auto& [tag, file] : {std::pair{"poses", "poses/poses.json"}, std::pair{"looks", "poses/looks.json"}}) {
    if (auto problem = engine::ContentFileProblem(contentRoot, file)) {
      *error = std::string(tag) + ": " + file + ": " + *problem;
      return false;
    }
  }
  return poses.LoadFile(contentRoot / "poses" / "poses.json", error) &&
         looks.LoadFile(contentRoot / "poses" / "looks.json", error);
}

bool HoldsCharacterJoints(const engine::SceneObject& object) { return HoldsJoints(object, 3); }

// The span is only ever widened, so the caller must seed `low` and `high`; with no shape to
// measure, they come back as they were. HeadFromMatrix seeds both with the height of the skull's
// centre.
void ShapesSpanY(const engine::SceneObject& object, const glm::mat4& relative, float& low, float& high) {
  for (const auto& component : object.components()) {
    const auto* shape = dynamic_cast<const engine::Shape*>(component.get());
    // A fully transparent shape adds nothing to the span, but the children below are still
    // visited.
    if (!shape || !shape->Alive() || shape->color.a <= 0.0f) continue;
    for (int corner = 0; corner < 8; ++corner) {
      // The three bits of `corner` choose the sign on x, y and z: corner 5 (binary 101) is (+0.5,
      // -0.5, +0.5). All eight are needed because `relative` may turn the box, and then any corner
      // can be the highest.
      const Vec3 sign{corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f};
      const float y = (relative * glm::vec4(shape->offset + sign * shape->size, 1.0f)).y;
      low = std::min(low, y);
      high = std::max(high, y);
    }
  }
  for (const engine::SceneObject* child : object.children()) {
    // An inactive or overhead child is cut off with its whole subtree. The object passed in at the
    // top is not tested itself.
    if (!child->activeSelf() || child->GetComponent<engine::Overhead>()) continue;
    const glm::mat4 placement = glm::scale(
        glm::translate(relative, child->localPosition()) * glm::mat4_cast(child->localRotation()), child->localScale());
    ShapesSpanY(*child, placement, low, high);
  }
}

// `out` may be reused between frames. When the function returns undressed, `look` and `expression`
// still hold what an earlier call left there, so `dressed` must be tested before the look is read,
// as PosedLocalMatrix and PosedShapeSize do.
void PoseFigure(const engine::SceneObject& root, const engine::Animator& animator, const FigureLibraries& libraries,
                PosedFigure& out, const std::string* pose, const ShownFn* shown, float poseTime) {
  out.root = &root;
  out.figure = libraries.poses.FindFigure(animator.controller.path);
  // Into the pose's own storage, kept from frame to frame.
  if (!pose) {
    const engine::Look* own = root.GetComponent<engine::Look>();
    // The look's own list of drawn poses is passed only when it has entries; a null pointer stands
    // for no list.
    libraries.poses.EvaluateInto(animator, out.pose, own && !own->drawnPoses.empty() ? &own->drawnPoses : nullptr);
  } else if (out.figure) {
    libraries.poses.SampleFigureInto(*out.figure, *pose, poseTime, out.pose);
  } else {
    libraries.poses.SampleInto(*pose, poseTime, out.pose);
  }
  out.time = static_cast<float>(root.world().clock().scaledTime());
  out.dressed = false;
  out.character = nullptr;
  // A figure with joints of its own, or an empty looks library, ends here with the pose set and no
  // look.
  if (out.figure || libraries.looks.empty()) return;
  // The look sits on the model (or on the character, the model's parent); overlays anywhere
  // under the character.
  out.character = root.parent() ? root.parent() : &root;
  // A look on the model wins over one on the character. It must be settled before the overlays are
  // collected, since CollectOverlays leaves it out by comparing pointers; otherwise it would be
  // counted twice.
  const engine::Look* base = root.GetComponent<engine::Look>();
  if (!base) base = out.character->GetComponent<engine::Look>();
  // Kept per thread so that its storage is reused from call to call; it must be cleared first, or
  // the last figure's overlays would dress this one.
  static thread_local std::vector<const engine::Look*> overlays;
  overlays.clear();
  CollectOverlays(*out.character, base, shown, overlays);
  libraries.looks.Resolve(base, overlays, *out.character, out.look);
  out.dressed = out.look.kind != nullptr;
  // The face follows the name of the state being shown: the requested pose if there is one,
  // otherwise the animator's current state.
  out.expression = libraries.looks.ExpressionOf(pose ? *pose : animator.currentState());
}

int JointOf(const engine::SceneObject& object, const PosedFigure& figure) {
  return figure.figure ? figure.figure->JointOf(object.name()) : JointOfName(object.name());
}

// The root is tested before the joints, so it takes the pose's root turn and the look's height and
// never a joint's turn. Without a look, `kind` is null and only the pose applies.
glm::mat4 PosedLocalMatrix(const engine::SceneObject& object, const PosedFigure& figure) {
  Vec3 position = object.localPosition();
  engine::Quat rotation = object.localRotation();
  Vec3 scale = object.localScale();
  const FigureKind* kind = figure.dressed ? figure.look.kind : nullptr;
  if (&object == figure.root) {
    const float height = kind ? kind->height : 1.0f;
    // The pose's offset grows with the figure: an offset of 0.1 at height 1.2 moves the root by
    // 0.12.
    position += figure.pose.rootOffset * height;
    rotation = rotation * figure.pose.rotation[static_cast<int>(Joint::root)];
    scale *= height;
  } else if (const int joint = JointOf(object, figure); joint > 0) {
    // Multiplying on the right applies the pose's turn in the joint's own axes, on top of its
    // resting rotation.
    rotation = rotation * figure.pose.rotation[joint];
    if (kind && !figure.figure) {
      switch (static_cast<Joint>(joint)) {
        case Joint::armL:
        case Joint::armR:
          position.x *= kind->shoulders;
          break;
        case Joint::legL:
        case Joint::legR:
          position.x *= kind->hips;
          break;
        case Joint::chest:
          // The chest leans by the full stoop, and the neck and head each take half of it back.
          // With a stoop of 10 and no other turns, 10 - 5 - 5 leaves the head level.
          rotation = rotation * engine::Euler(kind->stoop, 0.0f, 0.0f);
          break;
        case Joint::neck:
          rotation = rotation * engine::Euler(-0.5f * kind->stoop, 0.0f, 0.0f);
          break;
        case Joint::head:
          rotation = rotation * engine::Euler(-0.5f * kind->stoop, 0.0f, 0.0f);
          // The head grows about the middle of the skull, not the neck, so a shot that frames
          // a face keeps it where it was framed; the chin sinks toward the collar instead.
          position -= engine::Rotate(rotation, SkullCentre(object) * (kHeadSink * (kind->head - 1.0f)) * scale);
          // This must follow the shift above, which needs the scale before growth. With a head
          // factor of 1.2, a centre at 0.14 and unit scale, growth lifts the centre by 0.028 and
          // the shift lowers it by 0.0252, so it rises by only 0.0028.
          scale *= kind->head;
          break;
        default:
          break;
      }
    }
  }
  return glm::scale(glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation), scale);
}

// Collects the objects from `object` up to the figure's root, then multiplies their matrices from
// the root down, since each local matrix is relative to its parent. What lies above the root is
// not posed and comes from WorldMatrix.
glm::mat4 PosedWorldMatrix(const engine::SceneObject& object, const PosedFigure& figure) {
  static thread_local std::vector<const engine::SceneObject*> chain;
  chain.clear();
  for (const engine::SceneObject* o = &object; o; o = o->parent()) {
    chain.push_back(o);
    if (o == figure.root) break;
  }
  const engine::SceneObject* top = chain.back();
  glm::mat4 matrix = top->parent() ? top->parent()->WorldMatrix() : glm::mat4(1.0f);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) matrix *= PosedLocalMatrix(**it, figure);
  return matrix;
}

// Parts are matched by object name, and their height is never changed. With shoulders 1.1 and
// build 1.2 a torso becomes 1.32 times as wide and 1.2 times as deep.
Vec3 PosedShapeSize(const engine::SceneObject& object, const PosedFigure& figure, Vec3 size) {
  if (!figure.dressed || figure.figure) return size;
  const FigureKind& kind = *figure.look.kind;
  if (object.name() == "Torso") return {size.x * kind.shoulders * kind.build, size.y, size.z * kind.build};
  if (object.name() == "Belly") return {size.x * kind.build, size.y, size.z * kind.build};
  // A slim build does not flatten the pelvis: at build 0.8 its depth stays as it was, at 1.2 it
  // grows by a fifth.
  if (object.name() == "Pelvis") return {size.x * kind.hips, size.y, size.z * std::max(kind.build, 1.0f)};
  return size;
}

// The top is measured in the head's own axes, starting from the skull's centre, so the radius
// cannot be negative. It is then carried into the world by `headMatrix`, which should already be
// posed.
HeadPlacement HeadFromMatrix(const glm::mat4& headMatrix, const engine::SceneObject& head, const PosedFigure& figure) {
  const Vec3 centre = SkullCentre(head);
  float top = centre.y, low = centre.y;
  ShapesSpanY(head, glm::mat4(1.0f), low, top);
  if (figure.dressed) {
    for (const LookStyle* style : figure.look.styles) {
      for (const LookPart& part : style->parts) {
        if (part.joint != static_cast<int>(Joint::head)) continue;
        for (int corner = 0; corner < 8; ++corner) {
          const Vec3 sign{corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f};
          top = std::max(top, part.offset.y + engine::Rotate(part.rotation, sign * part.size).y);
        }
      }
    }
  }
  HeadPlacement placement;
  placement.matrix = headMatrix;
  placement.centre = Vec3(headMatrix * glm::vec4(centre, 1.0f));
  // The length of the matrix's second column is the world scale along the head's y axis: a top 0.2
  // above the centre at scale 1.5 gives a radius of 0.3.
  placement.radius = (top - centre.y) * glm::length(Vec3(headMatrix[1]));
  return placement;
}

// Gives nullopt when there is no animator, no Hips joint near its object, or no head at the exact
// path below. The pose is worked out afresh on each call, with looks shown by the objects' own
// flags.
std::optional<HeadPlacement> PosedHead(const engine::SceneObject& character, const FigureLibraries& libraries) {
  const auto* animator = character.GetComponentInChildren<engine::Animator>();
  if (!animator) return std::nullopt;
  const engine::SceneObject& root = animator->object();
  if (!HoldsCharacterJoints(root)) return std::nullopt;
  const engine::SceneObject* head = root.Find("Body/Hips/Spine/Chest/Neck/Head");
  if (!head) return std::nullopt;
  PosedFigure figure;
  PoseFigure(root, *animator, libraries, figure);
  return HeadFromMatrix(PosedWorldMatrix(*head, figure), *head, figure);
}

}  // namespace render
