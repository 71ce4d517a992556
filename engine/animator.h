// Animation controllers: states, triggers and booleans by name, and an enabled flag. The
// controller itself (states with their length and looping, the transitions a trigger or a
// boolean starts, the state a one-shot returns to) is content: a JSON file named by the
// `controller` field. Playing a state is immediate; a set trigger stays pending until an
// evaluation (frame phase 6) finds a transition that takes it. Unknown names change nothing.
// A controller file is checked and compiled once per content loader and shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // controller definitions are JSON

#include "engine/component.h"
#include "engine/refs.h"

namespace engine {

template <class T>
class Schema;

// A controller definition checked and compiled once per file: names become indexes, and each
// state lists the transitions that can leave it, so an evaluation compares no text. Shared by
// every animator that names the same file.
struct AnimatorController {
  struct State {
    std::string name;
    float length = 1.0f;
    bool loop = true;
    int next = -1;             // where a one-shot goes when done (-1 stays)
    std::vector<int> ignores;  // triggers that any-state transitions drop while it plays
    std::vector<int> leaving;  // transitions that may leave it, in the definition's order
    bool boolLeaving = false;  // one of them is a bool transition
  };
  struct Transition {
    bool fromAny = false;
    int from = -1;
    int trigger = -1;  // or a bool:
    int boolIndex = -1;
    bool boolValue = true;
    int to = 0;
    float blendTime = 0.15f;
  };
  std::vector<State> states;
  std::vector<Transition> transitions;
  std::vector<std::string> triggers;
  std::vector<std::string> bools;
  int start = -1;
  // Names to indexes, sorted by name.
  std::vector<std::pair<std::string, int>> stateIndex, triggerIndex, boolIndex;

  static int Find(const std::vector<std::pair<std::string, int>>& index, std::string_view name);
};

class Animator : public Component {
 public:
  // Authored.
  ControllerRef controller;  // content file of the controller
  bool enabled = true;

  void Play(std::string_view state);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  bool IsTriggerSet(std::string_view name) const;
  bool HasState(std::string_view name) const;
  bool HasTrigger(std::string_view name) const;
  void SetEnabled(bool value) { enabled = value; }

  // Replaces the controller with a definition in the content format (for controllers built
  // in code). A bad definition logs a "content" error naming `source` and the object, leaves
  // an empty controller and returns false.
  bool SetController(const nlohmann::json& definition, const std::string& source = "(in code)");

  // What the renderer poses from: the current state, seconds spent in it (scaled time), and
  // the state it is blending from with the blend's progress (1 when no blend runs). Names are
  // "" when there is none.
  const std::string& currentState() const { return NameOf(current_); }
  float stateTime() const { return stateTime_; }
  const std::string& previousState() const { return NameOf(previous_); }
  float previousStateTime() const { return previousTime_; }
  float blend() const { return blend_; }
  // The state last left and the seconds it had played then ("" and 0 before the first change):
  // a change of posture is drawn over a longer blend than the controller's (render/poses.cpp).
  // Drawing only: the controller never reads them.
  const std::string& leftState() const { return NameOf(left_); }
  float leftStateTime() const { return leftTime_; }

  void OnCreate() override;
  void OnEvaluate() override;

  static void Describe(Schema<Animator>& schema);

 private:
  void Use(std::shared_ptr<const AnimatorController> definition);
  void Enter(int state, float blendTime);
  const std::string& NameOf(int state) const;

  std::shared_ptr<const AnimatorController> def_;
  std::vector<std::uint8_t> pending_;  // per trigger
  int pendingCount_ = 0;
  std::vector<std::uint8_t> bools_;    // per bool
  int current_ = -1;
  int previous_ = -1;
  float stateTime_ = 0.0f;
  float previousTime_ = 0.0f;
  float blend_ = 1.0f;
  float blendDuration_ = 0.0f;
  int left_ = -1;
  float leftTime_ = 0.0f;
};

}  // namespace engine
