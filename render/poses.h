// The pose library: for each animation state name, a few keyframes of joint angles (Euler
// degrees) for the character's root, hips, spine, head, arms and legs, a length and a loop
// flag (content/poses/poses.json). Other figures (a dog) have their own clips, keyed by their
// Animator's controller and naming their joints by object name. The renderer poses a character
// from its Animator's state at draw time; nothing here touches the game world, so windowed and
// headless runs stay identical.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // the library is read from JSON

#include "engine/math.h"

namespace engine {
class Animator;
struct DrawnPose;
}

namespace render {

// The joints of the character template, by the names of its objects, parents before their
// children. `root` is the object that carries the Animator (its pose moves the whole figure: a
// crouch, a fall); the spine bends at the waist and carries the chest, which carries the
// shoulders and the neck; each arm bends at its elbow and wrist, each leg at its knee and ankle.
enum class Joint {
  root, hips, spine, chest, neck, head,
  armL, elbowL, handL, armR, elbowR, handR,
  legL, kneeL, footL, legR, kneeR, footR
};
inline constexpr int kJointCount = 18;
// Object names of the joints (the root has none: it is the Animator's own object).
const std::array<const char*, kJointCount>& JointNames();
// The joint an object name stands for, or -1.
int JointOfName(const std::string& name);
// The key field of a joint in the library file ("elbowL").
const std::array<const char*, kJointCount>& JointFields();

// Joints by index: the character's in Joint order, or a figure's in its `joints` order.
struct Pose {
  std::vector<engine::Quat> rotation;  // added after each joint's own rotation
  engine::Vec3 rootOffset{0.0f};       // in the root's parent axes
  explicit Pose(std::size_t joints = kJointCount);
};

struct PoseKey {
  float time = 0.0f;
  std::vector<engine::Vec3> angles;  // degrees, about z, then x, then y
  engine::Vec3 rootOffset{0.0f};
};

struct PoseClip {
  std::string name;
  float length = 1.0f;
  bool loop = true;
  std::vector<PoseKey> keys;  // sorted by time, at least one
};

// The look of an interface widget in an animation state: its scale about its centre and an
// opacity, applied to it and everything under it ("widgets" in the library file).
struct WidgetPose {
  float scale = 1.0f;
  float alpha = 1.0f;
};

struct WidgetKey {
  float time = 0.0f;
  WidgetPose pose;
};

struct WidgetClip {
  float length = 1.0f;
  bool loop = true;
  std::vector<WidgetKey> keys;
};

// A figure that is not the character template: its joints by object name (index 0 is the
// root, the object with the Animator) and its clips by state name.
struct Figure {
  std::string controller;
  std::vector<std::string> joints;
  std::map<std::string, PoseClip> clips;
  // The joint an object name stands for (never the root), or -1.
  int JointOf(const std::string& name) const;
};

class PoseLibrary {
 public:
  // Reads a library; false with a message naming the file, the clip and the key on bad data.
  bool LoadFile(const std::filesystem::path& file, std::string* error);
  bool LoadJson(const nlohmann::json& json, const std::string& fileName, std::string* error);

  const PoseClip* Find(const std::string& name) const;
  std::size_t size() const { return clips_.size(); }
  const std::map<std::string, PoseClip>& clips() const { return clips_; }

  // The pose of a clip `time` seconds after it started: looping clips wrap (the last key eases
  // back into the first), one-shots hold their last key. An unknown name falls back to "idle",
  // then to the neutral pose, with one warning per name.
  Pose Sample(const std::string& name, float time) const;
  // The same into `out`, keeping its storage (no allocation once it has held a pose).
  void SampleInto(const std::string& name, float time, Pose& out) const;
  // The pose an Animator shows now: its state, blended from the previous one while the
  // controller's blend runs. An Animator whose controller has a figure is posed from the
  // figure's clips, with the figure's joints. A state listed in `drawn` is drawn in its pose.
  Pose Evaluate(const engine::Animator& animator) const;
  void EvaluateInto(const engine::Animator& animator, Pose& out,
                    const std::vector<engine::DrawnPose>* drawn = nullptr) const;

  // The figure posed by Animators of a controller ("animators/dog.json"), or nullptr.
  const Figure* FindFigure(const std::string& controller) const;
  // A figure's pose, with the same fallbacks as the character's.
  Pose SampleFigure(const Figure& figure, const std::string& name, float time) const;
  void SampleFigureInto(const Figure& figure, const std::string& name, float time, Pose& out) const;

  // Widget states: a state without a clip leaves the widget as it is (no warning: most
  // interface states are still).
  WidgetPose SampleWidget(const std::string& state, float time) const;
  WidgetPose EvaluateWidget(const engine::Animator& animator) const;
  bool HasWidgetClips() const { return !widgets_.empty(); }

 private:
  const PoseClip* FindOrFallback(const std::map<std::string, PoseClip>& clips, const std::string& name,
                                 const std::string& figure) const;
  std::map<std::string, PoseClip> clips_;
  std::map<std::string, Figure> figures_;
  std::map<std::string, WidgetClip> widgets_;
  mutable std::set<std::string> warned_;
};

// Interpolates two poses of the same figure (rotations by normalised blend, offsets linearly;
// t clamped).
Pose BlendPoses(const Pose& a, const Pose& b, float t);
// The same into `b`.
void BlendPosesInto(const Pose& a, Pose& b, float t);

// A change of posture is drawn as a blend of its own: the root dropping or rising more than
// kPostureDrop (sitting, lying) or turning more than kPostureTurn degrees (a fall), from a
// state that had played at least kSettled seconds.
inline constexpr float kPostureBlend = 0.6f;
inline constexpr float kPostureDrop = 0.15f;
inline constexpr float kPostureTurn = 40.0f;
inline constexpr float kSettled = 0.1f;
bool PostureChanges(const Pose& a, const Pose& b);

}  // namespace render
