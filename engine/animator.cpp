// Animation controllers: reads the controller definition (content, through the World's content
// loader), keeps the current state with its time and the blend from the previous one, and
// evaluates pending triggers and booleans once per frame (phase 6).
#include "engine/animator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/content.h"  // the content loader and the field codecs
#include "engine/log.h"
#include "engine/world.h"

namespace engine {
namespace {

constexpr const char* kAny = "any";
// A one-shot's return to its `next` state has no transition of its own to take a blend from.
constexpr float kReturnBlend = 0.15f;

// A name quoted in a message, cut short when it is long.
std::string Name(const std::string& name) { return detail::Describe(nlohmann::json(name)); }

// A problem in a controller definition, with the key path it was found at (cut short: keys
// are the author's and may be any length).
struct DefinitionError : std::runtime_error {
  DefinitionError(const std::string& where, const std::string& what)
      : std::runtime_error(where.empty() ? what : "`" + (where.size() > 160 ? where.substr(0, 157) + "..." : where) + "`: " + what) {}
};

std::string At(const std::string& base, const std::string& key) { return base.empty() ? key : base + "." + key; }
std::string At(const std::string& base, std::size_t index) { return base + "[" + std::to_string(index) + "]"; }

void CheckKeys(const nlohmann::json& node, const std::string& where, std::initializer_list<const char*> allowed) {
  if (!node.is_object()) throw DefinitionError(where, "expected an object, got " + detail::Describe(node));
  for (auto it = node.begin(); it != node.end(); ++it) {
    const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; });
    if (!known) throw DefinitionError(At(where, it.key()), "unknown key");
  }
}

std::string Text(const nlohmann::json& node, const std::string& key, const std::string& where, bool required) {
  if (!node.contains(key)) {
    if (required) throw DefinitionError(At(where, key), "missing");
    return {};
  }
  const auto& v = node[key];
  if (!v.is_string()) throw DefinitionError(At(where, key), "expected a text, got " + detail::Describe(v));
  return v.get<std::string>();
}

float Seconds(const nlohmann::json& node, const std::string& key, const std::string& where, float fallback) {
  if (!node.contains(key)) return fallback;
  const auto& v = node[key];
  if (!v.is_number()) throw DefinitionError(At(where, key), "expected a number, got " + detail::Describe(v));
  // Read wide, so that a number beyond the float range is refused rather than converted.
  const double seconds = v.get<double>();
  if (!(seconds >= 0.0 && seconds <= std::numeric_limits<float>::max()))
    throw DefinitionError(At(where, key), "expected seconds of 0 or more, got " + detail::Describe(v));
  return static_cast<float>(seconds);
}

bool Flag(const nlohmann::json& node, const std::string& key, const std::string& where, bool fallback) {
  if (!node.contains(key)) return fallback;
  const auto& v = node[key];
  if (!v.is_boolean()) throw DefinitionError(At(where, key), "expected true or false, got " + detail::Describe(v));
  return v.get<bool>();
}

std::vector<std::string> Names(const nlohmann::json& node, const std::string& key, const std::string& where) {
  std::vector<std::string> names;
  if (!node.contains(key)) return names;
  const auto& list = node[key];
  const std::string here = At(where, key);
  if (!list.is_array()) throw DefinitionError(here, "expected a list of names, got " + detail::Describe(list));
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_string() || list[i].get<std::string>().empty())
      throw DefinitionError(At(here, i), "expected a name, got " + detail::Describe(list[i]));
    names.push_back(list[i].get<std::string>());
  }
  return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void RequireUnique(const std::vector<std::string>& names, const std::string& where, const char* what) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
        names.begin() + static_cast<std::ptrdiff_t>(i))
      throw DefinitionError(At(where, i), std::string("the ") + what + " " + Name(names[i]) + " is declared twice");
  }
}

struct Definition {
  std::vector<Animator::State> states;
  std::vector<Animator::Transition> transitions;
  std::vector<std::string> triggers;
  std::vector<std::string> bools;
  std::string start;
};

// Reads and checks a whole definition; every name it refers to must be declared in it.
Definition Parse(const nlohmann::json& root) {
  CheckKeys(root, "", {"states", "triggers", "bools", "transitions", "start"});
  Definition d;
  d.triggers = Names(root, "triggers", "");
  d.bools = Names(root, "bools", "");
  RequireUnique(d.triggers, "triggers", "trigger");
  RequireUnique(d.bools, "bools", "bool");

  std::vector<std::string> stateNames;
  if (root.contains("states")) {
    const auto& states = root["states"];
    if (!states.is_array()) throw DefinitionError("states", "expected a list, got " + detail::Describe(states));
    for (std::size_t i = 0; i < states.size(); ++i) {
      const std::string where = At("states", i);
      CheckKeys(states[i], where, {"name", "length", "loop", "next", "ignores"});
      Animator::State s;
      s.name = Text(states[i], "name", where, true);
      if (s.name.empty() || s.name == kAny) throw DefinitionError(At(where, "name"), Name(s.name) + " cannot name a state");
      s.length = Seconds(states[i], "length", where, s.length);
      s.loop = Flag(states[i], "loop", where, s.loop);
      s.next = Text(states[i], "next", where, false);
      s.ignores = Names(states[i], "ignores", where);
      for (std::size_t k = 0; k < s.ignores.size(); ++k) {
        if (!Contains(d.triggers, s.ignores[k]))
          throw DefinitionError(At(At(where, "ignores"), k), "no trigger " + Name(s.ignores[k]));
      }
      stateNames.push_back(s.name);
      d.states.push_back(std::move(s));
    }
  }
  RequireUnique(stateNames, "states", "state");
  for (std::size_t i = 0; i < d.states.size(); ++i) {
    const auto& next = d.states[i].next;
    if (!next.empty() && !Contains(stateNames, next))
      throw DefinitionError(At(At("states", i), "next"), "no state " + Name(next));
  }

  if (root.contains("transitions")) {
    const auto& list = root["transitions"];
    if (!list.is_array()) throw DefinitionError("transitions", "expected a list, got " + detail::Describe(list));
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string where = At("transitions", i);
      const auto& node = list[i];
      CheckKeys(node, where, {"from", "trigger", "bool", "value", "to", "blend"});
      Animator::Transition t;
      t.from = Text(node, "from", where, true);
      if (t.from != kAny && !Contains(stateNames, t.from))
        throw DefinitionError(At(where, "from"), "no state " + Name(t.from));
      t.to = Text(node, "to", where, true);
      if (!Contains(stateNames, t.to)) throw DefinitionError(At(where, "to"), "no state " + Name(t.to));
      t.trigger = Text(node, "trigger", where, false);
      t.boolName = Text(node, "bool", where, false);
      if (t.trigger.empty() == t.boolName.empty())
        throw DefinitionError(where, "needs exactly one of \"trigger\" and \"bool\"");
      if (!t.trigger.empty() && !Contains(d.triggers, t.trigger))
        throw DefinitionError(At(where, "trigger"), "no trigger " + Name(t.trigger));
      if (!t.boolName.empty() && !Contains(d.bools, t.boolName))
        throw DefinitionError(At(where, "bool"), "no bool " + Name(t.boolName));
      if (node.contains("value") && t.boolName.empty())
        throw DefinitionError(At(where, "value"), "only a bool transition has a value");
      t.boolValue = Flag(node, "value", where, true);
      t.blendTime = Seconds(node, "blend", where, t.blendTime);
      d.transitions.push_back(std::move(t));
    }
  }

  d.start = Text(root, "start", "", false);
  if (!d.start.empty() && !Contains(stateNames, d.start)) throw DefinitionError("start", "no state " + Name(d.start));
  if (d.start.empty() && !d.states.empty()) d.start = d.states.front().name;
  return d;
}

}  // namespace

void Animator::OnCreate() {
  if (controller.empty()) return;  // a controller may come from code (SetController)
  auto* loader = dynamic_cast<ContentLoader*>(world().templateSource());
  if (!loader) {
    Log::Error("content", controller.path + ": " + object().Path() + ": no content loader to read the controller");
    SetController(nlohmann::json::object(), controller.path);
    return;
  }
  try {
    SetController(loader->Load(controller.path), controller.path);
  } catch (const ContentError& e) {
    // The loader's message starts with the file; put the object right after it.
    std::string what = e.what();
    if (what.starts_with(controller.path + ": ")) what.erase(0, controller.path.size() + 2);
    Log::Error("content", controller.path + ": " + object().Path() + ": " + what);
    SetController(nlohmann::json::object(), controller.path);
  }
}

bool Animator::SetController(const nlohmann::json& definition, const std::string& source) {
  Definition d;
  bool ok = true;
  try {
    d = Parse(definition);
  } catch (const DefinitionError& e) {
    Log::Error("content", source + ": " + object().Path() + ": " + e.what());
    d = Definition{};
    ok = false;
  }
  states_ = std::move(d.states);
  transitions_ = std::move(d.transitions);
  triggerNames_ = std::move(d.triggers);
  boolNames_ = std::move(d.bools);
  pendingTriggers_.clear();
  bools_.clear();
  for (const auto& name : boolNames_) bools_.emplace_back(name, false);
  current_.clear();
  previous_.clear();
  stateTime_ = previousTime_ = 0.0f;
  blend_ = 1.0f;
  blendDuration_ = 0.0f;
  if (!d.start.empty()) Enter(d.start, 0.0f);
  return ok;
}

const Animator::State* Animator::FindState(const std::string& name) const {
  for (const auto& s : states_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

bool Animator::HasState(const std::string& name) const { return FindState(name) != nullptr; }
bool Animator::HasTrigger(const std::string& name) const { return Contains(triggerNames_, name); }

bool Animator::IsTriggerSet(const std::string& name) const { return Contains(pendingTriggers_, name); }

bool Animator::GetBool(const std::string& name) const {
  for (const auto& [n, v] : bools_) {
    if (n == name) return v;
  }
  return false;
}

namespace {
void TraceCall(Animator& a, const char* op, const std::string& name, bool known,
               const nlohmann::json* value = nullptr) {
  Trace& trace = a.world().trace();
  if (!trace.Enabled()) return;
  nlohmann::json fields{{"object", a.object().Path()}, {"op", op}, {"name", name}};
  if (value) fields["value"] = *value;
  if (!known) fields["unknown"] = true;  // the call changed nothing
  trace.Record("anim", std::move(fields));
}
}  // namespace

void Animator::Play(const std::string& state) {
  const bool known = HasState(state);
  TraceCall(*this, "play", state, known);
  if (known) Enter(state, 0.0f);
}

void Animator::SetTrigger(const std::string& name) {
  const bool known = HasTrigger(name);
  TraceCall(*this, "trigger", name, known);
  if (known && !IsTriggerSet(name)) pendingTriggers_.push_back(name);
}

void Animator::ResetTrigger(const std::string& name) {
  const bool known = HasTrigger(name);
  TraceCall(*this, "reset", name, known);
  std::erase(pendingTriggers_, name);
}

void Animator::SetBool(const std::string& name, bool value) {
  const nlohmann::json v = value;
  auto it = std::find_if(bools_.begin(), bools_.end(), [&](const auto& b) { return b.first == name; });
  TraceCall(*this, "bool", name, it != bools_.end(), &v);
  if (it != bools_.end()) it->second = value;
}

void Animator::Enter(const std::string& state, float blendTime) {
  if (blendTime > 0.0f && !current_.empty()) {
    previous_ = current_;
    previousTime_ = stateTime_;
    blend_ = 0.0f;
    blendDuration_ = blendTime;
  } else {
    previous_.clear();
    previousTime_ = 0.0f;
    blend_ = 1.0f;
    blendDuration_ = 0.0f;
  }
  current_ = state;
  stateTime_ = 0.0f;
}

void Animator::OnEvaluate() {
  if (!enabled || current_.empty()) return;

  // At most one transition per evaluation, the first in the definition's order that applies.
  const State* state = FindState(current_);
  for (const Transition& t : transitions_) {
    const bool fromAny = t.from == kAny;
    if (!fromAny && t.from != current_) continue;
    bool takes = false;
    if (!t.trigger.empty()) {
      takes = IsTriggerSet(t.trigger) && !(fromAny && state && Contains(state->ignores, t.trigger));
    } else {
      // A bool keeps holding: re-entering the state it leads to every frame would freeze it.
      takes = GetBool(t.boolName) == t.boolValue && t.to != current_;
    }
    if (!takes) continue;
    if (!t.trigger.empty()) std::erase(pendingTriggers_, t.trigger);
    Enter(t.to, t.blendTime);
    if (world().trace().Enabled()) {
      world().trace().Record("anim", {{"object", object().Path()}, {"op", "enter"}, {"name", t.to}});
    }
    break;
  }

  const float dt = world().clock().deltaTime();
  stateTime_ += dt;
  if (blend_ < 1.0f) {
    previousTime_ += dt;
    blend_ = blendDuration_ > 0.0f ? std::min(1.0f, blend_ + dt / blendDuration_) : 1.0f;
    if (blend_ >= 1.0f) previous_.clear();
  }

  state = FindState(current_);
  if (state && !state->loop && !state->next.empty() && stateTime_ >= state->length) {
    Enter(state->next, kReturnBlend);
    if (world().trace().Enabled()) {
      world().trace().Record("anim", {{"object", object().Path()}, {"op", "enter"}, {"name", current_}});
    }
  }
}

void Animator::Describe(Schema<Animator>& schema) {
  schema.Field("controller", &Animator::controller).Field("enabled", &Animator::enabled);
}

}  // namespace engine
