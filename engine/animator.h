// Animation controllers: states, triggers and booleans by name, and an enabled flag. The
// controller itself (states with their length and looping, the transitions a trigger or a
// boolean starts, the state a one-shot returns to) is content: a JSON file named by the
// `controller` field. Playing a state is immediate; a set trigger stays pending until an
// evaluation (frame phase 6) finds a transition that takes it. Unknown names change nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // controller definitions are JSON

#include "engine/component.h"
#include "engine/refs.h"

namespace engine {

template <class T>
class Schema;

class Animator : public Component {
 public:
  // Authored.
  TemplateRef controller;  // content file of the controller
  bool enabled = true;

  void Play(const std::string& state);
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  bool IsTriggerSet(const std::string& name) const;
  bool HasState(const std::string& name) const;
  bool HasTrigger(const std::string& name) const;
  void SetEnabled(bool value) { enabled = value; }

  // Replaces the controller with a definition in the content format (for controllers built
  // in code). A bad definition logs a "content" error naming `source` and the object, leaves
  // an empty controller and returns false.
  bool SetController(const nlohmann::json& definition, const std::string& source = "(in code)");

  // What the renderer poses from: the current state, seconds spent in it (scaled time), and
  // the state it is blending from with the blend's progress (1 when no blend runs).
  const std::string& currentState() const { return current_; }
  float stateTime() const { return stateTime_; }
  const std::string& previousState() const { return previous_; }
  float previousStateTime() const { return previousTime_; }
  float blend() const { return blend_; }

  void OnCreate() override;
  void OnEvaluate() override;

  static void Describe(Schema<Animator>& schema);

  struct State {
    std::string name;
    float length = 1.0f;
    bool loop = true;
    std::string next;                  // where a one-shot goes when done ("" stays)
    std::vector<std::string> ignores;  // triggers that any-state transitions drop while it plays
  };
  struct Transition {
    std::string from;  // a state name, or "any"
    std::string trigger;
    std::string boolName;
    bool boolValue = true;
    std::string to;
    float blendTime = 0.15f;
  };

 private:
  void Enter(const std::string& state, float blendTime);
  const State* FindState(const std::string& name) const;

  std::vector<State> states_;
  std::vector<Transition> transitions_;
  std::vector<std::string> triggerNames_;
  std::vector<std::string> boolNames_;
  std::vector<std::string> pendingTriggers_;
  std::vector<std::pair<std::string, bool>> bools_;
  std::string current_;
  std::string previous_;
  float stateTime_ = 0.0f;
  float previousTime_ = 0.0f;
  float blend_ = 1.0f;
  float blendDuration_ = 0.0f;
};

}  // namespace engine
