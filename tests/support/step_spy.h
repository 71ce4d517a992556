// A component that writes every step it gets into a shared log as "<tag>.<step>", so that a
// test can read the frame order as a list of lines. Hooks let a test act inside a step.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.h"

namespace engine_test {

using StepLog = std::vector<std::string>;

class StepSpy : public engine::Component {
 public:
  using Hook = std::function<void(StepSpy&)>;

  StepSpy(StepLog* log, std::string tag) : log_(log), tag_(std::move(tag)) {}

  // Fixed steps come many to a frame; tests that do not look at them leave this off.
  bool recordFixed = false;
  Hook onCreate, onFirstFrame, onFrame, onLateFrame, onRemove;
  int fixedSteps = 0;

  const std::string& tag() const { return tag_; }
  void Write(const std::string& step) {
    if (log_) log_->push_back(tag_ + "." + step);
  }

  void OnCreate() override { Run("create", onCreate); }
  void OnFirstFrame() override { Run("first", onFirstFrame); }
  void OnFixedStep(float) override {
    ++fixedSteps;
    if (recordFixed) Write("fixed");
  }
  void OnFrame() override { Run("frame", onFrame); }
  void OnEvaluate() override { Write("evaluate"); }
  void OnLateFrame() override { Run("late", onLateFrame); }
  void OnRemove() override { Run("remove", onRemove); }

 private:
  void Run(const char* step, const Hook& hook) {
    Write(step);
    if (hook) hook(*this);
  }

  StepLog* log_;
  std::string tag_;
};

// Empties `log` and returns what it held.
inline StepLog Take(StepLog& log) { return std::exchange(log, {}); }

}  // namespace engine_test
