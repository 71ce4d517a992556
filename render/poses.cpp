// Pose library: parsing, keyframe sampling and the Animator blend.
#include "render/poses.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <type_traits>

#include <nlohmann/json.hpp>  // the library file

#include "engine/animator.h"
#include "engine/log.h"

namespace render {

namespace {

using engine::Vec3;
using nlohmann::json;

// Key fields of the file, in Joint order; "rootPos" is the root offset.
constexpr std::array<const char*, kJointCount> kKeyFields = {"root", "hips", "spine", "head",
                                                             "armL", "armR", "legL", "legR"};

bool ReadVec3(const json& value, Vec3& out) {
  if (!value.is_array() || value.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!value[i].is_number()) return false;
    out[i] = value[i].get<float>();
  }
  return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

// Eases between keys so that limbs slow down at the ends of a swing.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

PoseKey LerpKeys(const PoseKey& a, const PoseKey& b, float t) {
  PoseKey out;
  const float s = Smooth(std::clamp(t, 0.0f, 1.0f));
  for (int j = 0; j < kJointCount; ++j) out.angles[j] = a.angles[j] + (b.angles[j] - a.angles[j]) * s;
  out.rootOffset = a.rootOffset + (b.rootOffset - a.rootOffset) * s;
  return out;
}

Pose ToPose(const PoseKey& key) {
  Pose pose;
  for (int j = 0; j < kJointCount; ++j) pose.rotation[j] = engine::Euler(key.angles[j]);
  pose.rootOffset = key.rootOffset;
  return pose;
}

WidgetKey LerpKeys(const WidgetKey& a, const WidgetKey& b, float t) {
  WidgetKey out;
  const float s = Smooth(std::clamp(t, 0.0f, 1.0f));
  out.pose.scale = a.pose.scale + (b.pose.scale - a.pose.scale) * s;
  out.pose.alpha = a.pose.alpha + (b.pose.alpha - a.pose.alpha) * s;
  return out;
}

// Keys at a time: looping clips wrap (the last key eases into the first of the next round),
// one-shots hold their ends.
template <class Clip>
auto SampleClip(const Clip& clip, float time) -> std::remove_cvref_t<decltype(clip.keys.front())> {
  using Key = std::remove_cvref_t<decltype(clip.keys.front())>;
  const auto& keys = clip.keys;
  if (keys.size() == 1 || !std::isfinite(time)) return keys.front();
  if (!clip.loop) {
    if (time <= keys.front().time) return keys.front();
    if (time >= keys.back().time) return keys.back();
  } else {
    time = std::fmod(time, clip.length);
    if (time < 0.0f) time += clip.length;
    // Between the last key and the first one of the next round.
    if (time >= keys.back().time || time < keys.front().time) {
      const float span = clip.length - keys.back().time + keys.front().time;
      const float into = time >= keys.back().time ? time - keys.back().time
                                                  : clip.length - keys.back().time + time;
      return LerpKeys(keys.back(), keys.front(), span > 0.0f ? into / span : 0.0f);
    }
  }
  auto next = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const Key& k) { return t < k.time; });
  const Key& b = *next;
  const Key& a = *(next - 1);
  const float span = b.time - a.time;
  return LerpKeys(a, b, span > 0.0f ? (time - a.time) / span : 1.0f);
}

}  // namespace

const std::array<const char*, kJointCount>& JointNames() {
  static const std::array<const char*, kJointCount> names = {"", "Hips", "Spine", "Head",
                                                             "ArmL", "ArmR", "LegL", "LegR"};
  return names;
}

int JointOfName(const std::string& name) {
  const auto& names = JointNames();
  for (int j = 1; j < kJointCount; ++j) {
    if (name == names[j]) return j;
  }
  return -1;
}

Pose::Pose() { rotation.fill(engine::Quat{1.0f, 0.0f, 0.0f, 0.0f}); }

Pose BlendPoses(const Pose& a, const Pose& b, float t) {
  Pose out;
  for (int j = 0; j < kJointCount; ++j) out.rotation[j] = engine::Blend(a.rotation[j], b.rotation[j], t);
  out.rootOffset = engine::Lerp(a.rootOffset, b.rootOffset, t);
  return out;
}

bool PoseLibrary::LoadFile(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = "poses: " + file.string() + ": cannot be read";
    return false;
  }
  json parsed = json::parse(in, nullptr, false);
  if (parsed.is_discarded()) {
    *error = "poses: " + file.string() + ": not valid JSON";
    return false;
  }
  return LoadJson(parsed, file.filename().string(), error);
}

bool PoseLibrary::LoadJson(const json& root, const std::string& fileName, std::string* error) {
  auto fail = [&](const std::string& where, const std::string& what) {
    *error = "poses: " + fileName + ": " + where + what;
    return false;
  };
  if (!root.is_object() || !root.contains("clips") || !root["clips"].is_object()) {
    return fail("", "needs an object \"clips\" of clips by state name");
  }
  std::map<std::string, PoseClip> clips;
  // Clips may copy another one's keys ("from"); those are resolved after the plain ones.
  std::vector<std::pair<std::string, const json*>> derived;
  for (const auto& [name, body] : root["clips"].items()) {
    const std::string where = "clip \"" + name + "\": ";
    if (!body.is_object()) return fail(where, "must be an object");
    for (const auto& [field, value] : body.items()) {
      (void)value;
      if (field != "length" && field != "loop" && field != "keys" && field != "from" && field != "set") {
        return fail(where, "unknown field \"" + field + "\"");
      }
    }
    if (body.contains("from")) {
      derived.emplace_back(name, &body);
      continue;
    }
    PoseClip clip;
    clip.name = name;
    if (!body.contains("length") || !body["length"].is_number() || !(body["length"].get<float>() > 0.0f)) {
      return fail(where, "`length` must be a number of seconds above 0");
    }
    clip.length = body["length"].get<float>();
    if (body.contains("loop")) {
      if (!body["loop"].is_boolean()) return fail(where, "`loop` must be true or false");
      clip.loop = body["loop"].get<bool>();
    }
    if (!body.contains("keys") || !body["keys"].is_array() || body["keys"].empty()) {
      return fail(where, "`keys` must be a non-empty list");
    }
    for (std::size_t k = 0; k < body["keys"].size(); ++k) {
      const json& keyJson = body["keys"][k];
      const std::string keyWhere = where + "keys[" + std::to_string(k) + "]: ";
      if (!keyJson.is_object()) return fail(keyWhere, "must be an object");
      PoseKey key;
      for (const auto& [field, value] : keyJson.items()) {
        if (field == "t") {
          if (!value.is_number()) return fail(keyWhere, "`t` must be a number");
          key.time = value.get<float>();
          continue;
        }
        if (field == "rootPos") {
          if (!ReadVec3(value, key.rootOffset)) return fail(keyWhere, "`rootPos` must be [x, y, z]");
          continue;
        }
        auto it = std::find_if(kKeyFields.begin(), kKeyFields.end(),
                               [&](const char* f) { return field == f; });
        if (it == kKeyFields.end()) return fail(keyWhere, "unknown joint \"" + field + "\"");
        if (!ReadVec3(value, key.angles[it - kKeyFields.begin()])) {
          return fail(keyWhere, "`" + field + "` must be [x, y, z] degrees");
        }
      }
      if (!(key.time >= 0.0f && key.time <= clip.length)) {
        return fail(keyWhere, "`t` must lie within 0 and the clip's length");
      }
      if (!clip.keys.empty() && key.time < clip.keys.back().time) {
        return fail(keyWhere, "keys must be in time order");
      }
      clip.keys.push_back(key);
    }
    clips[name] = std::move(clip);
  }
  for (const auto& [name, body] : derived) {
    const std::string where = "clip \"" + name + "\": ";
    const json& from = (*body)["from"];
    if (!from.is_string()) return fail(where, "`from` must name a clip");
    auto base = clips.find(from.get<std::string>());
    if (base == clips.end()) return fail(where, "`from` names no plain clip: \"" + from.get<std::string>() + "\"");
    PoseClip clip = base->second;
    clip.name = name;
    if (body->contains("length")) {
      const json& length = (*body)["length"];
      if (!length.is_number() || !(length.get<float>() > 0.0f)) return fail(where, "`length` must be a number of seconds above 0");
      // The copied keys keep their place in the cycle.
      const float factor = length.get<float>() / clip.length;
      for (PoseKey& key : clip.keys) key.time *= factor;
      clip.length = length.get<float>();
    }
    if (body->contains("loop")) {
      if (!(*body)["loop"].is_boolean()) return fail(where, "`loop` must be true or false");
      clip.loop = (*body)["loop"].get<bool>();
    }
    if (body->contains("keys")) return fail(where, "a clip with `from` takes its keys from that clip");
    if (body->contains("set")) {
      const json& set = (*body)["set"];
      if (!set.is_object()) return fail(where, "`set` must be an object of joint angles");
      for (const auto& [field, value] : set.items()) {
        auto it = std::find_if(kKeyFields.begin(), kKeyFields.end(),
                               [&](const char* f) { return field == f; });
        if (it == kKeyFields.end()) return fail(where, "`set`: unknown joint \"" + field + "\"");
        Vec3 angles;
        if (!ReadVec3(value, angles)) return fail(where, "`set`: `" + field + "` must be [x, y, z] degrees");
        for (PoseKey& key : clip.keys) key.angles[it - kKeyFields.begin()] = angles;
      }
    }
    clips[name] = std::move(clip);
  }
  std::map<std::string, WidgetClip> widgets;
  if (root.contains("widgets")) {
    if (!root["widgets"].is_object()) return fail("", "\"widgets\" must be an object of clips by state name");
    for (const auto& [name, body] : root["widgets"].items()) {
      const std::string where = "widget clip \"" + name + "\": ";
      if (!body.is_object()) return fail(where, "must be an object");
      for (const auto& [field, value] : body.items()) {
        (void)value;
        if (field != "length" && field != "loop" && field != "keys") return fail(where, "unknown field \"" + field + "\"");
      }
      WidgetClip clip;
      if (!body.contains("length") || !body["length"].is_number() || !(body["length"].get<float>() > 0.0f)) {
        return fail(where, "`length` must be a number of seconds above 0");
      }
      clip.length = body["length"].get<float>();
      if (body.contains("loop")) {
        if (!body["loop"].is_boolean()) return fail(where, "`loop` must be true or false");
        clip.loop = body["loop"].get<bool>();
      }
      if (!body.contains("keys") || !body["keys"].is_array() || body["keys"].empty()) {
        return fail(where, "`keys` must be a non-empty list");
      }
      for (std::size_t k = 0; k < body["keys"].size(); ++k) {
        const json& keyJson = body["keys"][k];
        const std::string keyWhere = where + "keys[" + std::to_string(k) + "]: ";
        if (!keyJson.is_object()) return fail(keyWhere, "must be an object");
        WidgetKey key;
        for (const auto& [field, value] : keyJson.items()) {
          if (!value.is_number()) return fail(keyWhere, "`" + field + "` must be a number");
          const float number = value.get<float>();
          if (field == "t") {
            key.time = number;
          } else if (field == "scale") {
            key.pose.scale = number;
          } else if (field == "alpha") {
            key.pose.alpha = number;
          } else {
            return fail(keyWhere, "unknown field \"" + field + "\" (t, scale, alpha)");
          }
        }
        if (!(key.time >= 0.0f && key.time <= clip.length)) return fail(keyWhere, "`t` must lie within 0 and the clip's length");
        if (!clip.keys.empty() && key.time < clip.keys.back().time) return fail(keyWhere, "keys must be in time order");
        if (!(key.pose.scale >= 0.0f) || !(key.pose.alpha >= 0.0f && key.pose.alpha <= 1.0f)) {
          return fail(keyWhere, "`scale` must be 0 or more and `alpha` within 0 and 1");
        }
        clip.keys.push_back(key);
      }
      widgets[name] = std::move(clip);
    }
  }
  clips_ = std::move(clips);
  widgets_ = std::move(widgets);
  warned_.clear();
  return true;
}

const PoseClip* PoseLibrary::Find(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : &it->second;
}

const PoseClip* PoseLibrary::FindOrFallback(const std::string& name) const {
  if (const PoseClip* clip = Find(name)) return clip;
  if (!name.empty() && warned_.insert(name).second) {
    engine::Log::Warning("render", "no pose for the animation state \"" + name + "\"; it stands idle");
  }
  return Find("idle");
}

Pose PoseLibrary::Sample(const std::string& name, float time) const {
  const PoseClip* clip = FindOrFallback(name);
  if (!clip) return Pose{};
  return ToPose(SampleClip(*clip, time));
}

Pose PoseLibrary::Evaluate(const engine::Animator& animator) const {
  Pose current = Sample(animator.currentState(), animator.stateTime());
  const float blend = animator.blend();
  if (blend >= 1.0f || animator.previousState().empty()) return current;
  Pose previous = Sample(animator.previousState(), animator.previousStateTime());
  return BlendPoses(previous, current, blend);
}

WidgetPose PoseLibrary::SampleWidget(const std::string& state, float time) const {
  auto it = widgets_.find(state);
  if (it == widgets_.end()) return WidgetPose{};
  return SampleClip(it->second, time).pose;
}

WidgetPose PoseLibrary::EvaluateWidget(const engine::Animator& animator) const {
  WidgetPose current = SampleWidget(animator.currentState(), animator.stateTime());
  const float blend = std::clamp(animator.blend(), 0.0f, 1.0f);
  if (blend >= 1.0f || animator.previousState().empty()) return current;
  const WidgetPose previous = SampleWidget(animator.previousState(), animator.previousStateTime());
  return {previous.scale + (current.scale - previous.scale) * blend,
          previous.alpha + (current.alpha - previous.alpha) * blend};
}

}  // namespace render
