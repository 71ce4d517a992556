// Pose library: parsing, keyframe sampling and the Animator blend.
#include "render/poses.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>

#include <nlohmann/json.hpp>  // the library file

#include "render/library_file.h"

#include "engine/animator.h"
#include "engine/look.h"
#include "engine/content.h"  // the content JSON reader, with its limits and messages
#include "engine/log.h"

namespace render {

namespace {

using engine::Vec3;
using nlohmann::json;

// Key fields of the file, in Joint order; "rootPos" is the root offset.
constexpr std::array<const char*, kJointCount> kKeyFields = {
    "root", "hips",   "spine", "chest", "neck",  "head",  "armL",  "elbowL", "handL",
    "armR", "elbowR", "handR", "legL",  "kneeL", "footL", "legR",  "kneeR",  "footR"};

using library::ReadFloat;

// Components before the faulty one may already be written when this returns false, so callers
// throw instead of using `out`.
bool ReadVec3(const json& value, Vec3& out) {
  if (!value.is_array() || value.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!ReadFloat(value[i], out[i])) return false;
  }
  return true;
}

// Eases between keys so that limbs slow down at the ends of a swing.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// The widget counterpart, with the same easing. SampleClip picks between the two overloads by the
// clip's key type.
WidgetKey LerpKeys(const WidgetKey& a, const WidgetKey& b, float t) {
  WidgetKey out;
  const float s = Smooth(std::clamp(t, 0.0f, 1.0f));
  out.pose.scale = a.pose.scale + (b.pose.scale - a.pose.scale) * s;
  out.pose.alpha = a.pose.alpha + (b.pose.alpha - a.pose.alpha) * s;
  return out;
}

// The keys a clip is between at a time: `b` null holds `a` as it is, else `t` runs from `a` to
// `b` (eased by LerpKeys). Looping clips wrap (the last key eases into the first of the next
// round), one-shots hold their ends.
template <class Key>
struct KeySpan {
  const Key* a = nullptr;
  const Key* b = nullptr;
  float t = 0.0f;
};

template <class Clip>
auto LocateKeys(const Clip& clip, float time) -> KeySpan<std::remove_cvref_t<decltype(clip.keys.front())>> {
  using Key = std::remove_cvref_t<decltype(clip.keys.front())>;
  const auto& keys = clip.keys;
  if (keys.size() == 1 || !std::isfinite(time)) return {&keys.front()};
  if (!clip.loop) {
    if (time <= keys.front().time) return {&keys.front()};
    if (time >= keys.back().time) return {&keys.back()};
  } else {
    time = std::fmod(time, clip.length);
    if (time < 0.0f) time += clip.length;
    // Between the last key and the first one of the next round.
    if (time >= keys.back().time || time < keys.front().time) {
      const float span = clip.length - keys.back().time + keys.front().time;
      const float into =
          time >= keys.back().time ? time - keys.back().time : clip.length - keys.back().time + time;
      return {&keys.back(), &keys.front(), span > 0.0f ? into / span : 0.0f};
    }
  }
  auto next =
      std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; });
  // The reader keeps key times finite, in order and within the length, so `next` lies inside;
  // the guard keeps sampling within the list whatever the data.
  if (next == keys.begin()) return {&keys.front()};
  if (next == keys.end()) return {&keys.back()};
  const Key& b = *next;
  const Key& a = *(next - 1);
  const float span = b.time - a.time;
  return {&a, &b, span > 0.0f ? (time - a.time) / span : 1.0f};
}

template <class Clip>
auto SampleClip(const Clip& clip, float time) -> std::remove_cvref_t<decltype(clip.keys.front())> {
  const auto span = LocateKeys(clip, time);
  return span.b ? LerpKeys(*span.a, *span.b, span.t) : *span.a;
}

// A pose clip sampled into `out`, whose storage is kept (drawing poses every figure every
// frame): the keys' angles eased like the widgets' keys, then turned into rotations.
void SampleClipInto(const PoseClip& clip, float time, Pose& out) {
  const KeySpan<PoseKey> span = LocateKeys(clip, time);
  const PoseKey& a = *span.a;
  out.rotation.resize(a.angles.size());
  if (!span.b) {
    for (std::size_t j = 0; j < a.angles.size(); ++j) out.rotation[j] = engine::Euler(a.angles[j]);
    out.rootOffset = a.rootOffset;
    return;
  }
  const PoseKey& b = *span.b;
  const float s = Smooth(std::clamp(span.t, 0.0f, 1.0f));
  for (std::size_t j = 0; j < a.angles.size(); ++j)
    out.rotation[j] = engine::Euler(a.angles[j] + (b.angles[j] - a.angles[j]) * s);
  out.rootOffset = a.rootOffset + (b.rootOffset - a.rootOffset) * s;
}

}  // namespace

// Runs in the same order as `kKeyFields`, so one index means the same joint in both: 6 is "ArmL"
// here and "armL" there. The root has no name of its own.
const std::array<const char*, kJointCount>& JointNames() {
  static const std::array<const char*, kJointCount> names = {
      "",     "Hips",   "Spine", "Chest", "Neck",  "Head",  "ArmL", "ElbowL", "HandL",
      "ArmR", "ElbowR", "HandR", "LegL",  "KneeL", "FootL", "LegR", "KneeR",  "FootR"};
  return names;
}

// Gives other files of the renderer the field names; the looks reader resolves the joint a part
// rides with them.
const std::array<const char*, kJointCount>& JointFields() { return kKeyFields; }

int JointOfName(const std::string& name) {
  const auto& names = JointNames();
  // Starts at 1, so the root's empty name is never matched and an unnamed object gives -1.
  for (int j = 1; j < kJointCount; ++j) {
    if (name == names[j]) return j;
  }
  return -1;
}

// Every joint starts at the identity rotation, so a pose that is not filled in leaves the joints
// unturned.
Pose::Pose(std::size_t joints) : rotation(joints, engine::Quat{1.0f, 0.0f, 0.0f, 0.0f}) {}

int Figure::JointOf(const std::string& name) const {
  // Skips the root at index 0, like JointOfName, but searches the names this figure collected from
  // its own clips.
  for (std::size_t j = 1; j < joints.size(); ++j) {
    if (joints[j] == name) return static_cast<int>(j);
  }
  return -1;
}

Pose BlendPoses(const Pose& a, const Pose& b, float t) {
  Pose out = b;
  BlendPosesInto(a, out, t);
  return out;
}

bool PostureChanges(const Pose& a, const Pose& b) {
  const int root = static_cast<int>(Joint::root);
  if (a.rotation.size() <= static_cast<std::size_t>(root) || b.rotation.size() <= static_cast<std::size_t>(root))
    return false;
  const float turn = 2.0f * std::acos(std::min(std::abs(glm::dot(a.rotation[root], b.rotation[root])), 1.0f));
  return std::abs(a.rootOffset.y - b.rootOffset.y) > kPostureDrop || turn > glm::radians(kPostureTurn);
}

void BlendPosesInto(const Pose& a, Pose& b, float t) {
  // Poses of one figure have the same joints; a mismatch keeps the target's extra joints.
  for (std::size_t j = 0; j < std::min(a.rotation.size(), b.rotation.size()); ++j)
    b.rotation[j] = engine::Blend(a.rotation[j], b.rotation[j], t);
  b.rootOffset = engine::Lerp(a.rootOffset, b.rootOffset, t);
}

bool PoseLibrary::LoadFile(const std::filesystem::path& file, std::string* error) {
  // library::Read fills `error` itself when it fails, and LoadJson is then skipped.
  const auto parsed = library::Read(file, "poses", error);
  return parsed && LoadJson(*parsed, file.filename().string(), error);
}

namespace {

using library::CheckFields;
using library::Fail;

// A missing, zero or negative length is refused. Looped sampling divides the time by it and
// DeriveClip divides by it, so both need it above 0.
float ReadLength(const json& body, const std::string& where) {
  float length = 0.0f;
  if (!body.contains("length") || !ReadFloat(body["length"], length) || !(length > 0.0f)) {
    Fail(where, "`length` must be a number of seconds above 0 (and within the float range)");
  }
  return length;
}

// The fallback depends on the caller: plain and widget clips loop unless told otherwise, while a
// derived clip follows the one it copies.
bool ReadLoop(const json& body, const std::string& where, bool fallback) {
  if (!body.contains("loop")) return fallback;
  if (!body["loop"].is_boolean()) Fail(where, "`loop` must be true or false");
  return body["loop"].get<bool>();
}

// The index of a joint field of a key ("armL"), or -1.
int JointField(const std::string& field) {
  // "root" is a valid field here and gives 0, so callers must test for below 0 and not for 0.
  auto it = std::find_if(kKeyFields.begin(), kKeyFields.end(), [&](const char* f) { return field == f; });
  return it == kKeyFields.end() ? -1 : static_cast<int>(it - kKeyFields.begin());
}

// The field name is only used for the message; any finite angle is accepted, including ones beyond
// 360 degrees.
Vec3 ReadAngles(const json& value, const std::string& where, const std::string& field) {
  Vec3 angles;
  if (!ReadVec3(value, angles)) Fail(where, "`" + field + "` must be [x, y, z] degrees");
  return angles;
}

// The joint index of a key field, or -1 for a field that names no joint.
using JointResolver = std::function<int(const std::string&)>;

// `jointOf` must give indexes below `joints`, since they go straight into `angles`. The same
// reader serves the standard skeleton and the figures, which number their joints themselves.
PoseKey ReadPoseKey(const json& body, const std::string& where, std::size_t joints, const JointResolver& jointOf) {
  if (!body.is_object()) Fail(where, "must be an object");
  PoseKey key;
  // A joint the key does not mention gets zero angles in that key; it does not carry over from the
  // key before. A joint meant to stay bent has to be repeated in each key.
  key.angles.assign(joints, Vec3(0.0f));
  for (const auto& [field, value] : body.items()) {
    if (field == "t") {
      if (!ReadFloat(value, key.time)) Fail(where, "`t` must be a number within the float range");
    } else if (field == "rootPos") {
      if (!ReadVec3(value, key.rootOffset)) Fail(where, "`rootPos` must be [x, y, z]");
    } else if (const int joint = jointOf(field); joint >= 0) {
      key.angles[joint] = ReadAngles(value, where, field);
    } else {
      Fail(where, "unknown joint \"" + field + "\"");
    }
  }
  return key;
}

WidgetKey ReadWidgetKey(const json& body, const std::string& where) {
  if (!body.is_object()) Fail(where, "must be an object");
  WidgetKey key;
  for (const auto& [field, value] : body.items()) {
    float number = 0.0f;
    // Every field is read as a number before its name is examined, so an unknown field with a text
    // value is reported as not being a number.
    if (!ReadFloat(value, number)) Fail(where, "`" + field + "` must be a number within the float range");
    if (field == "t") {
      key.time = number;
    } else if (field == "scale") {
      key.pose.scale = number;
    } else if (field == "alpha") {
      key.pose.alpha = number;
    } else {
      Fail(where, "unknown field \"" + field + "\" (t, scale, alpha)");
    }
  }
  // Checked after the loop, once both values are final in whatever order the fields came. A scale
  // of 0 is allowed, and so are both ends of the alpha range.
  if (!(key.pose.scale >= 0.0f) || !(key.pose.alpha >= 0.0f && key.pose.alpha <= 1.0f)) {
    Fail(where, "`scale` must be 0 or more and `alpha` within 0 and 1");
  }
  return key;
}

// The keys of a clip of `length` seconds, in time order, each read by `read`.
template <class Key, class Read>
std::vector<Key> ReadKeys(const json& body, const std::string& where, float length, Read read) {
  // SampleClip takes the first key without looking, so an empty list must not get past this point.
  if (!body.contains("keys") || !body["keys"].is_array() || body["keys"].empty()) {
    Fail(where, "`keys` must be a non-empty list");
  }
  std::vector<Key> keys;
  for (std::size_t k = 0; k < body["keys"].size(); ++k) {
    const std::string at = where + "keys[" + std::to_string(k) + "]: ";
    Key key = read(body["keys"][k], at);
    // Both ends are allowed, so a key may sit exactly at the clip's length.
    if (!(key.time >= 0.0f && key.time <= length)) Fail(at, "`t` must lie within 0 and the clip's length");
    // Sampling uses a binary search, which needs sorted keys. Equal times pass, and make a jump
    // between two poses.
    if (!keys.empty() && key.time < keys.back().time) Fail(at, "keys must be in time order");
    keys.push_back(key);
  }
  return keys;
}

// The defaults read a clip of the standard skeleton; ReadFigure passes its own joint count and
// resolver instead.
PoseClip ReadPoseClip(const std::string& name, const json& body, const std::string& where,
                      std::size_t joints = kJointCount, const JointResolver& jointOf = JointField) {
  PoseClip clip;
  clip.name = name;
  clip.length = ReadLength(body, where);
  clip.loop = ReadLoop(body, where, true);
  // Wraps the reader so that ReadKeys, which knows only a key and its place, need not know about
  // joints.
  clip.keys = ReadKeys<PoseKey>(body, where, clip.length, [&](const json& key, const std::string& at) {
    return ReadPoseKey(key, at, joints, jointOf);
  });
  return clip;
}

// A figure's clips: its joints are the object names its keys give ("root" is the root).
Figure ReadFigure(const json& body, const std::string& where) {
  // Works in two passes: the first collects the joint names from every clip, the second reads the
  // clips. Each key thus has an angle for every joint of the figure, and poses of different clips
  // can be blended index by index.
  if (!body.is_object()) Fail(where, "must be an object of clips by state name");
  Figure figure;
  // Index 0 is the root in every figure, as in the standard skeleton.
  figure.joints.push_back("");
  for (const auto& [name, clip] : body.items()) {
    // Malformed clips and keys are only skipped in this pass; the second one meets them again and
    // reports them with their place.
    if (!clip.is_object() || !clip.contains("keys") || !clip["keys"].is_array()) continue;
    for (const json& key : clip["keys"]) {
      if (!key.is_object()) continue;
      for (const auto& [field, value] : key.items()) {
        (void)value;
        // An empty field name must not become a joint, as it would look like the root's entry. It
        // is left for the second pass, which refuses it as unknown.
        if (field == "t" || field == "rootPos" || field == "root" || field.empty()) continue;
        // Each name is added once, at its first appearance, and that position becomes the joint's
        // index.
        if (figure.JointOf(field) < 0) figure.joints.push_back(field);
      }
    }
  }
  // "root" needs its own case, because JointOf skips index 0 and would not find it.
  const JointResolver jointOf = [&figure](const std::string& field) {
    return field == "root" ? 0 : figure.JointOf(field);
  };
  for (const auto& [name, clip] : body.items()) {
    const std::string at = where + "clip \"" + name + "\": ";
    CheckFields(clip, at, {"length", "loop", "keys"});
    // The joint list is complete by now, so all clips of the figure get the same size.
    figure.clips[name] = ReadPoseClip(name, clip, at, figure.joints.size(), jointOf);
  }
  return figure;
}

// A clip made from another: its keys (stretched to a new length), some joints held still.
PoseClip DeriveClip(const std::string& name, const json& body, const std::string& where,
                    const std::map<std::string, PoseClip>& plain) {
  // Must only be called for a body that has `from`, which LoadJson sorts out beforehand.
  if (!body["from"].is_string()) Fail(where, "`from` must name a clip");
  const std::string from = body["from"].get<std::string>();
  // `plain` holds no derived clips, so a clip can't be built on another derived one and no circle
  // can arise.
  auto base = plain.find(from);
  if (base == plain.end()) Fail(where, "`from` names no plain clip: \"" + from + "\"");
  if (body.contains("keys")) Fail(where, "a clip with `from` takes its keys from that clip");
  // Works on a copy, so other clips may still be derived from the same unchanged source.
  PoseClip clip = base->second;
  clip.name = name;
  if (body.contains("length")) {
    const float length = ReadLength(body, where);
    // The copied keys keep their place in the cycle. Worked in double, a stretch by any ratio
    // of float lengths stays finite; the clamp keeps rounding from pushing a key past the end.
    const double stretch = static_cast<double>(length) / static_cast<double>(clip.length);
    // For a source of 2 seconds stretched to 3, the ratio is 1.5 and a key at 0.5 moves to 0.75, a
    // quarter of the way through in both.
    for (PoseKey& key : clip.keys)
      key.time = std::min(static_cast<float>(static_cast<double>(key.time) * stretch), length);
    clip.length = length;
  }
  clip.loop = ReadLoop(body, where, clip.loop);
  if (body.contains("set")) {
    const json& set = body["set"];
    if (!set.is_object()) Fail(where, "`set` must be an object of joint angles");
    for (const auto& [field, value] : set.items()) {
      const int joint = JointField(field);
      if (joint < 0) Fail(where, "`set`: unknown joint \"" + field + "\"");
      const Vec3 angles = ReadAngles(value, where + "`set`: ", field);
      // Giving every key the same angles is what holds the joint still, since interpolating
      // between equal values changes nothing. The other joints keep moving as in the source.
      for (PoseKey& key : clip.keys) key.angles[joint] = angles;
    }
  }
  return clip;
}

WidgetClip ReadWidgetClip(const json& body, const std::string& where) {
  CheckFields(body, where, {"length", "loop", "keys"});
  WidgetClip clip;
  clip.length = ReadLength(body, where);
  clip.loop = ReadLoop(body, where, true);
  // The reader is passed directly, as a widget key needs nothing beyond its own JSON and its
  // place.
  clip.keys = ReadKeys<WidgetKey>(body, where, clip.length, ReadWidgetKey);
  return clip;
}

}  // namespace

// Builds all three maps in locals and moves them into the members at the end, so a fault anywhere
// keeps the library that was loaded before.
bool PoseLibrary::LoadJson(const json& root, const std::string& fileName, std::string* error) {
  std::map<std::string, PoseClip> clips;
  std::map<std::string, WidgetClip> widgets;
  std::map<std::string, Figure> figures;
  try {
    if (!root.is_object() || !root.contains("clips") || !root["clips"].is_object()) {
      Fail("", "needs an object \"clips\" of clips by state name");
    }
    // Clips that copy another ("from") are made once every plain clip is read.
    std::vector<std::pair<std::string, const json*>> derived;
    for (const auto& [name, body] : root["clips"].items()) {
      const std::string where = "clip \"" + name + "\": ";
      CheckFields(body, where, {"length", "loop", "keys", "from", "set"});
      if (body.contains("from")) {
        // Stores a pointer into `root`, which outlives the list because the caller holds it for
        // the whole call.
        derived.emplace_back(name, &body);
      } else {
        clips[name] = ReadPoseClip(name, body, where);
      }
    }
    // Kept apart from `clips` while deriving, so that DeriveClip is handed plain clips alone. No
    // name is in both maps, so the merge moves every entry over.
    std::map<std::string, PoseClip> made;
    for (const auto& [name, body] : derived)
      made[name] = DeriveClip(name, *body, "clip \"" + name + "\": ", clips);
    clips.merge(made);
    if (root.contains("widgets")) {
      if (!root["widgets"].is_object()) Fail("", "\"widgets\" must be an object of clips by state name");
      for (const auto& [name, body] : root["widgets"].items()) {
        widgets[name] = ReadWidgetClip(body, "widget clip \"" + name + "\": ");
      }
    }
    if (root.contains("figures")) {
      if (!root["figures"].is_object()) Fail("", "\"figures\" must be an object of figures by controller");
      for (const auto& [controller, body] : root["figures"].items()) {
        figures[controller] = ReadFigure(body, "figure \"" + controller + "\": ");
        // FindOrFallback names the figure by this in its warnings, and keeps them apart from those
        // of the standard clips.
        figures[controller].controller = controller;
      }
    }
  } catch (const library::Bad& bad) {
    *error = "poses: " + fileName + ": " + bad.message;
    return false;
  }
  // Replacing the maps ends the life of every clip and figure handed out earlier, so pointers from
  // Find and FindFigure must be fetched again after a load.
  clips_ = std::move(clips);
  widgets_ = std::move(widgets);
  figures_ = std::move(figures);
  warned_.clear();
  return true;
}

// A plain lookup: an unknown name gives nullptr, with neither the idle fallback nor a warning.
const PoseClip* PoseLibrary::Find(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : &it->second;
}

const PoseClip* PoseLibrary::FindOrFallback(const std::map<std::string, PoseClip>& clips,
                                            const std::string& name, const std::string& figure) const {
  auto find = [&](const std::string& n) -> const PoseClip* {
    auto it = clips.find(n);
    return it == clips.end() ? nullptr : &it->second;
  };
  // An unknown state falls back to "idle", and the result is still nullptr when there is no such
  // clip, so callers must test it.
  if (const PoseClip* clip = find(name)) return clip;
  const std::string of = figure.empty() ? "" : " of " + figure;
  // An empty state name falls back silently. Others are logged once for each name and figure, as
  // the set remembers the two joined, for instance "walk of guard".
  if (!name.empty() && warned_.insert(name + of).second) {
    engine::Log::Warning("render", "no pose for the animation state \"" + name + "\"" + of + "; it stands idle");
  }
  return find("idle");
}

Pose PoseLibrary::Sample(const std::string& name, float time) const {
  Pose pose;
  SampleInto(name, time, pose);
  return pose;
}

void PoseLibrary::SampleInto(const std::string& name, float time, Pose& out) const {
  if (const PoseClip* clip = FindOrFallback(clips_, name, "")) {
    SampleClipInto(*clip, time, out);
  } else {
    out.rotation.assign(kJointCount, engine::Quat{1.0f, 0.0f, 0.0f, 0.0f});
    out.rootOffset = Vec3{0.0f};
  }
}

const Figure* PoseLibrary::FindFigure(const std::string& controller) const {
  auto it = figures_.find(controller);
  return it == figures_.end() ? nullptr : &it->second;
}

Pose PoseLibrary::SampleFigure(const Figure& figure, const std::string& name, float time) const {
  Pose pose;
  SampleFigureInto(figure, name, time, pose);
  return pose;
}

void PoseLibrary::SampleFigureInto(const Figure& figure, const std::string& name, float time, Pose& out) const {
  if (const PoseClip* clip = FindOrFallback(figure.clips, name, figure.controller)) {
    SampleClipInto(*clip, time, out);
  } else {
    out.rotation.assign(figure.joints.size(), engine::Quat{1.0f, 0.0f, 0.0f, 0.0f});
    out.rootOffset = Vec3{0.0f};
  }
}

Pose PoseLibrary::Evaluate(const engine::Animator& animator) const {
  Pose pose;
  EvaluateInto(animator, pose);
  return pose;
}

void PoseLibrary::EvaluateInto(const engine::Animator& animator, Pose& out,
                               const std::vector<engine::DrawnPose>* drawn) const {
  const Figure* figure = FindFigure(animator.controller.path);
  auto sample = [&](const std::string& state, float time, Pose& into) {
    const std::string* name = &state;
    if (drawn) {
      for (const engine::DrawnPose& d : *drawn) {
        if (d.state == state) name = &d.pose;
      }
    }
    if (figure) {
      SampleFigureInto(*figure, *name, time, into);
    } else {
      SampleInto(*name, time, into);
    }
  };
  sample(animator.currentState(), animator.stateTime(), out);
  // One scratch pose per thread, its storage kept from figure to figure.
  static thread_local Pose previous;
  // Sitting down, standing up, a fall and getting up take longer than the controller's
  // crossfade: drawn as a blend of kPostureBlend seconds from the state left, eased at both
  // ends. Whether the posture changes is judged once, from the poses at the change (the state
  // left as it was then, the new one at its start), so a clip's own moves never switch it on
  // halfway. A state left as soon as it was entered (a level's first pose) is not blended from.
  if (const std::string& left = animator.leftState();
      !left.empty() && animator.leftStateTime() >= kSettled && animator.stateTime() < kPostureBlend) {
    static thread_local Pose from, to;
    sample(left, animator.leftStateTime(), from);
    sample(animator.currentState(), 0.0f, to);
    if (PostureChanges(from, to)) {
      sample(left, animator.leftStateTime() + animator.stateTime(), previous);
      const float t = animator.stateTime() / kPostureBlend;
      const engine::Vec3 offset = out.rootOffset;
      BlendPosesInto(previous, out, t * t * (3.0f - 2.0f * t));
      // The legs fold before the hips go down, and the hips come up before the legs unfold:
      // a linear drop with the knees half bent would sink the feet into the ground.
      const float drop = offset.y < previous.rootOffset.y ? t * t : 1.0f - (1.0f - t) * (1.0f - t);
      out.rootOffset = engine::Lerp(previous.rootOffset, offset, drop);
      return;
    }
  }
  const float blend = animator.blend();
  if (blend >= 1.0f || animator.previousState().empty()) return;
  sample(animator.previousState(), animator.previousStateTime(), previous);
  BlendPosesInto(previous, out, blend);
}

WidgetPose PoseLibrary::SampleWidget(const std::string& state, float time) const {
  auto it = widgets_.find(state);
  // Unlike poses, an unknown widget state has no idle fallback and no warning; the widget gets the
  // default WidgetPose.
  if (it == widgets_.end()) return WidgetPose{};
  return SampleClip(it->second, time).pose;
}

WidgetPose PoseLibrary::EvaluateWidget(const engine::Animator& animator) const {
  WidgetPose current = SampleWidget(animator.currentState(), animator.stateTime());
  // Clamped because the result is worked out directly below, and a blend outside 0 to 1 would push
  // the alpha beyond its two ends.
  const float blend = std::clamp(animator.blend(), 0.0f, 1.0f);
  if (blend >= 1.0f || animator.previousState().empty()) return current;
  const WidgetPose previous = SampleWidget(animator.previousState(), animator.previousStateTime());
  // The change between states is linear, without the easing used between keys: from alpha 0 to 1,
  // a blend of 0.25 gives 0.25.
  return {previous.scale + (current.scale - previous.scale) * blend,
          previous.alpha + (current.alpha - previous.alpha) * blend};
}

}  // namespace render
