// The trace: JSON Lines, one object per line with "frame", "time" (scaled clock), "real"
// (real clock) and "type", plus the fields of the event. Off unless a sink is set; callers
// that build fields guard with Enabled() so that a run without a trace allocates nothing.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>  // fields of a trace record

namespace engine {

class Clock;

class Trace {
 public:
  using Listener = std::function<void(const nlohmann::json& record)>;

  explicit Trace(const Clock& clock) : clock_(&clock) {}

  bool Enabled() const { return out_ != nullptr || !listeners_.empty(); }
  // Writes records to `out` (not owned; nullptr turns the file output off).
  void SetOutput(std::ostream* out) { out_ = out; }
  // Listeners see every record as it is made (the text mode's narration, tests).
  void AddListener(Listener listener) { listeners_.push_back(std::move(listener)); }
  void ClearListeners() { listeners_.clear(); }

  void Record(std::string_view type, nlohmann::json fields = nlohmann::json::object());

 private:
  const Clock* clock_;
  std::ostream* out_ = nullptr;
  std::vector<Listener> listeners_;
};

}  // namespace engine
