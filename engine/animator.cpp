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

// Turns a JSON controller definition into index tables and plays the states it describes. A
// definition is first read and checked by name, then compiled to indexes, and a file's compiled
// result is kept with the content loader for the animators that name it. The current state, its
// times, the pending triggers and the bools belong to each animator. Calls from game code set a
// flag or enter a state at once; the per-frame evaluation then takes a transition, advances the
// times and sends a finished one-shot on. Until a controller is installed, lookups by name find
// nothing.
constexpr const char* kAny = "any";
// A one-shot's return to its `next` state has no transition of its own to take a blend from.
constexpr float kReturnBlend = 0.15f;

// A name quoted in a message, cut short when it is long.
std::string Name(const std::string& name) { return detail::Describe(nlohmann::json(name)); }

// A problem in a controller definition, with the key path it was found at (cut short: keys
// are the author's and may be any length).
struct DefinitionError : std::runtime_error {
  // An empty path stands for the root of the definition, and the message then appears alone. A
  // path over 160 bytes keeps its first 157 and gains three dots.
  DefinitionError(const std::string& where, const std::string& what)
      : std::runtime_error(where.empty() ? what : "`" + (where.size() > 160 ? where.substr(0, 157) + "..." : where) + "`: " + what) {}
};

// Key paths grow from the root: At("transitions", 2) gives transitions[2], and adding "blend" to
// that gives transitions[2].blend. An empty base adds no leading dot.
std::string At(const std::string& base, const std::string& key) { return base.empty() ? key : base + "." + key; }
std::string At(const std::string& base, std::size_t index) { return base + "[" + std::to_string(index) + "]"; }

// Refusing unlisted keys turns a misspelt optional key into an error, where its default would
// otherwise apply unnoticed. The object check also prepares for the readers below, which look keys
// up in the same node.
void CheckKeys(const nlohmann::json& node, const std::string& where, std::initializer_list<const char*> allowed) {
  if (!node.is_object()) throw DefinitionError(where, "expected an object, got " + detail::Describe(node));
  for (auto it = node.begin(); it != node.end(); ++it) {
    const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; });
    if (!known) throw DefinitionError(At(where, it.key()), "unknown key");
  }
}

// An absent optional text and an empty one both come back as "", so callers read "" as not given.
// Even with required set, an empty text passes here and is left to the caller.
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
  // The range is negated so that NaN, which fails both comparisons, is refused too; a definition
  // built in code can hold one. Zero is accepted.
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

// An absent key reads as an empty list. Repeated names pass here; where a repeat would be
// ambiguous, the caller follows with RequireUnique.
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

// Each name is searched for among those before it, so the error points at the repeat: for hit,
// jump, hit it reports index 2.
void RequireUnique(const std::vector<std::string>& names, const std::string& where, const char* what) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
        names.begin() + static_cast<std::ptrdiff_t>(i))
      throw DefinitionError(At(where, i), std::string("the ") + what + " " + Name(names[i]) + " is declared twice");
  }
}

// A definition as written, by name.
struct NamedState {
  std::string name;
  float length = 1.0f;
  bool loop = true;
  // Empty when the state has no follower; Compile turns that into -1.
  std::string next;
  std::vector<std::string> ignores;
};
// Once Parse has accepted it, exactly one of trigger and boolName is filled, and boolValue matters
// for the bool kind alone.
struct NamedTransition {
  std::string from;  // a state name, or "any"
  std::string trigger;
  std::string boolName;
  bool boolValue = true;
  std::string to;
  float blendTime = 0.15f;
};
struct Definition {
  std::vector<NamedState> states;
  std::vector<NamedTransition> transitions;
  std::vector<std::string> triggers;
  std::vector<std::string> bools;
  // After Parse this is empty only when there are no states.
  std::string start;
};

// Reads and checks a whole definition; every name it refers to must be declared in it.
Definition Parse(const nlohmann::json& root) {
  CheckKeys(root, "", {"states", "triggers", "bools", "transitions", "start"});
  Definition d;
  // Triggers and bools come first because the states' ignores and the transitions are checked
  // against them.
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
      NamedState s;
      s.name = Text(states[i], "name", where, true);
      // The word "any" is reserved: a transition's from would otherwise be unable to tell that
      // state from the wildcard.
      if (s.name.empty() || s.name == kAny) throw DefinitionError(At(where, "name"), Name(s.name) + " cannot name a state");
      // The member's own initial value is the fallback, so a state without a length gets 1 second.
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
  // Each list element has added exactly one name, so the index reported here is also the element's
  // position in the JSON list.
  RequireUnique(stateNames, "states", "state");
  // This needs a second walk, since next may name a state declared further down the list.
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
      NamedTransition t;
      t.from = Text(node, "from", where, true);
      if (t.from != kAny && !Contains(stateNames, t.from))
        throw DefinitionError(At(where, "from"), "no state " + Name(t.from));
      t.to = Text(node, "to", where, true);
      // Unlike from, the target must be a real state; "any" is refused here.
      if (!Contains(stateNames, t.to)) throw DefinitionError(At(where, "to"), "no state " + Name(t.to));
      t.trigger = Text(node, "trigger", where, false);
      t.boolName = Text(node, "bool", where, false);
      // The two sides are equal when both names are empty or both are given, and either case is an
      // error.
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
  // Without a start, the first declared state is used, so the order of the list matters.
  if (d.start.empty() && !d.states.empty()) d.start = d.states.front().name;
  return d;
}

// Pairs each name with its declared position and sorts by name for the binary search in Find:
// walk, idle becomes (idle, 1), (walk, 0).
std::vector<std::pair<std::string, int>> IndexOf(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int>> index;
  for (std::size_t i = 0; i < names.size(); ++i) index.emplace_back(names[i], static_cast<int>(i));
  std::sort(index.begin(), index.end());
  return index;
}

// Names to indexes; Parse has checked that every name is declared.
std::shared_ptr<const AnimatorController> Compile(const Definition& d) {
  auto c = std::make_shared<AnimatorController>();
  std::vector<std::string> stateNames;
  for (const auto& s : d.states) stateNames.push_back(s.name);
  // The lookup tables must exist before the loops below, which resolve next, ignores and both ends
  // of a transition through them.
  c->stateIndex = IndexOf(stateNames);
  c->triggers = d.triggers;
  c->triggerIndex = IndexOf(d.triggers);
  c->bools = d.bools;
  c->boolIndex = IndexOf(d.bools);
  for (const auto& s : d.states) {
    AnimatorController::State state;
    state.name = s.name;
    state.length = s.length;
    state.loop = s.loop;
    state.next = s.next.empty() ? -1 : AnimatorController::Find(c->stateIndex, s.next);
    for (const auto& ignored : s.ignores) state.ignores.push_back(AnimatorController::Find(c->triggerIndex, ignored));
    c->states.push_back(std::move(state));
  }
  for (const auto& t : d.transitions) {
    AnimatorController::Transition transition;
    transition.fromAny = t.from == kAny;
    transition.from = transition.fromAny ? -1 : AnimatorController::Find(c->stateIndex, t.from);
    transition.trigger = t.trigger.empty() ? -1 : AnimatorController::Find(c->triggerIndex, t.trigger);
    transition.boolIndex = t.boolName.empty() ? -1 : AnimatorController::Find(c->boolIndex, t.boolName);
    transition.boolValue = t.boolValue;
    transition.to = AnimatorController::Find(c->stateIndex, t.to);
    transition.blendTime = t.blendTime;
    c->transitions.push_back(transition);
  }
  // Gives each state its own list of candidates, with any-state transitions mixed in at their
  // declared place. If transition 0 leaves idle, 1 leaves any state and 2 leaves walk, idle gets
  // 0, 1 and walk gets 1, 2. The ascending order decides which one wins in OnEvaluate.
  for (std::size_t i = 0; i < c->states.size(); ++i) {
    auto& state = c->states[i];
    for (std::size_t k = 0; k < c->transitions.size(); ++k) {
      const auto& t = c->transitions[k];
      if (!t.fromAny && t.from != static_cast<int>(i)) continue;
      state.leaving.push_back(static_cast<int>(k));
      if (t.trigger < 0) state.boolLeaving = true;
    }
  }
  c->start = d.start.empty() ? -1 : AnimatorController::Find(c->stateIndex, d.start);
  return c;
}

// A controller file compiled once per content loader, or the message of what is wrong in it.
struct CompiledFile {
  std::shared_ptr<const AnimatorController> controller;
  std::string error;  // without the file and the object: each animator names its own
};

// `path` read through `loader` and compiled, once per loader: every animator that names the
// file, and the binding of every `controller` field, shares the result, fault included.
const CompiledFile& CompiledFor(ContentLoader& loader, const std::string& path) {
  // The prefix keeps this entry apart from other data derived from the same path. A null slot
  // means the file has not been compiled yet.
  std::shared_ptr<const void>& slot = loader.Derived("animator:" + path);
  if (!slot) {
    CompiledFile compiled;
    try {
      compiled.controller = Compile(Parse(loader.Load(path)));
    } catch (const DefinitionError& e) {
      compiled.error = e.what();
    } catch (const ContentError& e) {
      // The loader's message starts with the file, which each user names itself.
      compiled.error = e.what();
      if (compiled.error.starts_with(path + ": ")) compiled.error.erase(0, path.size() + 2);
    }
    slot = std::make_shared<const CompiledFile>(std::move(compiled));
  }
  // The slot goes on owning the result, so the reference stays valid after the temporary pointer
  // made by the cast is gone.
  return *std::static_pointer_cast<const CompiledFile>(slot);
}

// NameOf returns a reference, so the empty name needs an object that outlives the call.
const std::string kNoName;

}  // namespace

// Checks that the file exists before compiling it, so a missing file is reported against the field
// and a faulty definition against the controller file itself.
void FieldCodec<ControllerRef>::Bind(ControllerRef& field, const nlohmann::json& v, ContentContext& c) {
  if (!v.is_string()) c.Fail("expected a controller file, got " + detail::Describe(v));
  field.path = v.get<std::string>();
  c.RequireFile(field.path, "controller");
  // The file's own fault, named by the file: not left to show later as a state or trigger the
  // controller lacks.
  const CompiledFile& compiled = CompiledFor(c.loader(), field.path);
  if (!compiled.error.empty()) c.FailInFile(field.path, compiled.error);
}

// Binary search, valid only on a table sorted by name as IndexOf makes it. Returns the declared
// position, or -1 for an unknown name, which callers test before indexing.
int AnimatorController::Find(const std::vector<std::pair<std::string, int>>& index, std::string_view name) {
  const auto it = std::lower_bound(index.begin(), index.end(), name,
                                   [](const std::pair<std::string, int>& e, std::string_view key) { return e.first < key; });
  return it != index.end() && it->first == name ? it->second : -1;
}

void Animator::OnCreate() {
  if (controller.empty()) return;  // a controller may come from code (SetController)
  auto* loader = dynamic_cast<ContentLoader*>(world().templateSource());
  if (!loader) {
    Log::Error("content", controller.path + ": " + object().Path() + ": no content loader to read the controller");
    // An empty object parses to a controller without states, so the animator stays usable but
    // plays nothing.
    SetController(nlohmann::json::object(), controller.path);
    return;
  }
  // Through content the binding has already refused a bad file; one set in code is told here.
  const CompiledFile& compiled = CompiledFor(*loader, controller.path);
  if (!compiled.error.empty()) {
    Log::Error("content", controller.path + ": " + object().Path() + ": " + compiled.error);
    Use(nullptr);
  } else {
    Use(compiled.controller);
  }
}

bool Animator::SetController(const nlohmann::json& definition, const std::string& source) {
  try {
    // The definition is parsed and compiled in full before Use runs, so a fault cannot leave half
    // of a new controller in place.
    Use(Compile(Parse(definition)));
    return true;
  } catch (const DefinitionError& e) {
    Log::Error("content", source + ": " + object().Path() + ": " + e.what());
    Use(nullptr);
    return false;
  }
}

// Installs a controller and resets everything that is indexed by it. Flags and state numbers from
// the old controller would mean something else in the new one, so none carry over.
void Animator::Use(std::shared_ptr<const AnimatorController> definition) {
  // Null becomes an empty controller, so def_ is non-null from here on and the evaluation can read
  // it.
  def_ = definition ? std::move(definition) : std::make_shared<const AnimatorController>();
  pending_.assign(def_->triggers.size(), 0);
  pendingCount_ = 0;
  bools_.assign(def_->bools.size(), 0);
  current_ = previous_ = -1;
  stateTime_ = previousTime_ = 0.0f;
  blend_ = 1.0f;
  blendDuration_ = 0.0f;
  left_ = -1;
  leftTime_ = 0.0f;
  // All play state must be cleared before this: with current_ at -1, Enter records no state as
  // left and starts no blend.
  if (def_->start >= 0) Enter(def_->start, 0.0f);
}

// Any negative index means no state and yields the shared empty name.
const std::string& Animator::NameOf(int state) const { return state >= 0 ? def_->states[static_cast<std::size_t>(state)].name : kNoName; }

// def_ is null until a controller is first installed, and the queries below then answer false.
bool Animator::HasState(std::string_view name) const { return def_ && AnimatorController::Find(def_->stateIndex, name) >= 0; }
bool Animator::HasTrigger(std::string_view name) const { return def_ && AnimatorController::Find(def_->triggerIndex, name) >= 0; }

bool Animator::IsTriggerSet(std::string_view name) const {
  const int i = def_ ? AnimatorController::Find(def_->triggerIndex, name) : -1;
  return i >= 0 && pending_[static_cast<std::size_t>(i)];
}

bool Animator::GetBool(std::string_view name) const {
  const int i = def_ ? AnimatorController::Find(def_->boolIndex, name) : -1;
  return i >= 0 && bools_[static_cast<std::size_t>(i)];
}

namespace {
// Records a call by name, including one that matched nothing, which is marked unknown. Three
// fields are fixed and two optional, hence the array of five; value is passed by pointer so that
// null can mean the call has none.
void TraceCall(Animator& a, const char* op, std::string_view name, bool known, const bool* value = nullptr) {
  Trace& trace = a.world().trace();
  if (!trace.Enabled()) return;
  TraceField fields[5] = {{"object", &a.object()}, {"op", op}, {"name", name}};
  std::size_t count = 3;
  if (value) fields[count++] = {"value", *value};
  if (!known) fields[count++] = {"unknown", true};  // the call changed nothing
  trace.Record("anim", std::span<const TraceField>(fields, count));
}
}  // namespace

// Enters without a blend, even when the state is already current, in which case it restarts from
// 0. Pending triggers stay pending and may move it on at the next evaluation.
void Animator::Play(std::string_view state) {
  const int i = def_ ? AnimatorController::Find(def_->stateIndex, state) : -1;
  TraceCall(*this, "play", state, i >= 0);
  if (i >= 0) Enter(i, 0.0f);
}

// pendingCount_ equals the number of flags set, so it rises only when a flag goes from 0 to 1.
// Setting one trigger twice before an evaluation counts once and starts one transition.
void Animator::SetTrigger(std::string_view name) {
  const int i = def_ ? AnimatorController::Find(def_->triggerIndex, name) : -1;
  TraceCall(*this, "trigger", name, i >= 0);
  if (i >= 0 && !pending_[static_cast<std::size_t>(i)]) {
    pending_[static_cast<std::size_t>(i)] = 1;
    ++pendingCount_;
  }
}

// Mirrors SetTrigger: the count falls only when the flag was set, which keeps it from going
// negative.
void Animator::ResetTrigger(std::string_view name) {
  const int i = def_ ? AnimatorController::Find(def_->triggerIndex, name) : -1;
  TraceCall(*this, "reset", name, i >= 0);
  if (i >= 0 && pending_[static_cast<std::size_t>(i)]) {
    pending_[static_cast<std::size_t>(i)] = 0;
    --pendingCount_;
  }
}

void Animator::SetBool(std::string_view name, bool value) {
  const int i = def_ ? AnimatorController::Find(def_->boolIndex, name) : -1;
  TraceCall(*this, "bool", name, i >= 0, &value);
  if (i >= 0) bools_[static_cast<std::size_t>(i)] = value ? 1 : 0;
}

// Single place where the current state changes during play. A new blend starts from the state
// current now; a blend still running is dropped, and its older source with it.
void Animator::Enter(int state, float blendTime) {
  // The outgoing state and its time must be saved before the last two lines overwrite them.
  left_ = current_;
  leftTime_ = current_ >= 0 ? stateTime_ : 0.0f;
  // A blend needs a duration and a state to come from; otherwise the new state shows in full at
  // once. A state may also blend from an earlier moment of itself.
  if (blendTime > 0.0f && current_ >= 0) {
    previous_ = current_;
    previousTime_ = stateTime_;
    blend_ = 0.0f;
    blendDuration_ = blendTime;
  } else {
    previous_ = -1;
    previousTime_ = 0.0f;
    blend_ = 1.0f;
    blendDuration_ = 0.0f;
  }
  current_ = state;
  stateTime_ = 0.0f;
}

// While disabled, time stands still and set triggers wait. The order is transition, then time,
// then one-shot return, so a state entered here already receives this frame's time.
void Animator::OnEvaluate() {
  if (!enabled || current_ < 0) return;

  // At most one transition per evaluation, the first in the definition's order that applies.
  const AnimatorController::State* state = &def_->states[static_cast<std::size_t>(current_)];
  // Skips the scan when nothing could apply: no trigger is pending and no bool transition leaves
  // this state.
  if (pendingCount_ > 0 || state->boolLeaving) {
    for (const int k : state->leaving) {
      const AnimatorController::Transition& t = def_->transitions[static_cast<std::size_t>(k)];
      bool takes = false;
      if (t.trigger >= 0) {
        // The ignores list blocks any-state transitions only; one that names this state as its
        // from still takes the trigger. A blocked trigger is not cleared and can apply once
        // another state is current.
        takes = pending_[static_cast<std::size_t>(t.trigger)] &&
                !(t.fromAny && std::find(state->ignores.begin(), state->ignores.end(), t.trigger) != state->ignores.end());
      } else {
        // A bool keeps holding: re-entering the state it leads to every frame would freeze it.
        takes = (bools_[static_cast<std::size_t>(t.boolIndex)] != 0) == t.boolValue && t.to != current_;
      }
      if (!takes) continue;
      // A trigger is used up by the transition it starts; a bool keeps its value.
      if (t.trigger >= 0) {
        pending_[static_cast<std::size_t>(t.trigger)] = 0;
        --pendingCount_;
      }
      Enter(t.to, t.blendTime);
      if (world().trace().Enabled()) {
        world().trace().Record("anim", {{"object", &object()}, {"op", "enter"}, {"name", currentState()}});
      }
      break;
    }
  }

  const float dt = world().clock().deltaTime();
  stateTime_ += dt;
  if (blend_ < 1.0f) {
    previousTime_ += dt;
    // With a 0.15 s blend and 0.02 s frames, each evaluation adds about 0.133, and the eighth is
    // capped at 1. The source state is then released.
    blend_ = blendDuration_ > 0.0f ? std::min(1.0f, blend_ + dt / blendDuration_) : 1.0f;
    if (blend_ >= 1.0f) previous_ = -1;
  }

  // Fetched again, since a transition above may have changed current_.
  state = &def_->states[static_cast<std::size_t>(current_)];
  // Time past the end is not carried over: a 0.5 s one-shot found at 0.51 s starts its next state
  // at 0. A one-shot of length 0 returns in the same evaluation that entered it.
  if (!state->loop && state->next >= 0 && stateTime_ >= state->length) {
    Enter(state->next, kReturnBlend);
    if (world().trace().Enabled()) {
      world().trace().Record("anim", {{"object", &object()}, {"op", "enter"}, {"name", currentState()}});
    }
  }
}

void Animator::Describe(Schema<Animator>& schema) {
  schema.Field("controller", &Animator::controller).Field("enabled", &Animator::enabled);
}

}  // namespace engine
