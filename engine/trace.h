// The trace: what the game did, record by record: "frame", "time" (scaled clock), "real" (real
// clock) and "type", plus the fields of the event. Off unless someone looks: a sink (JSON
// Lines, one object a line), a listener of JSON records (text mode's narration, the sound), or
// a listener of typed events (the simulated player, the runner's checks). Typed events cost no
// formatting and no allocation; a record becomes JSON only for a sink or a JSON listener, so a
// run with neither formats nothing at all.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>  // records for the sink and the JSON listeners

#include "engine/math.h"

namespace engine {

class Clock;
class SceneObject;

// One field's value, as the event carries it: a scene object stands for its path and a null
// object for null; a text is borrowed for the duration of the call.
struct TraceValue {
  enum class Kind : std::uint8_t { null, boolean, integer, unsigned_integer, real, text, object, vec3, integers };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double real = 0.0;
  std::string_view text;
  const SceneObject* object = nullptr;
  Vec3 vec3{0.0f};
  std::span<const int> integers;

  TraceValue() = default;
  TraceValue(std::nullptr_t) {}
  TraceValue(bool b) : kind(Kind::boolean), boolean(b) {}
  TraceValue(int i) : kind(Kind::integer), integer(i) {}
  TraceValue(long i) : kind(Kind::integer), integer(i) {}
  TraceValue(long long i) : kind(Kind::integer), integer(i) {}
  TraceValue(unsigned long u) : kind(Kind::unsigned_integer), unsigned_integer(u) {}
  TraceValue(unsigned long long u) : kind(Kind::unsigned_integer), unsigned_integer(u) {}
  TraceValue(float f) : kind(Kind::real), real(f) {}
  TraceValue(double d) : kind(Kind::real), real(d) {}
  TraceValue(const char* s) : kind(Kind::text), text(s) {}
  TraceValue(std::string_view s) : kind(Kind::text), text(s) {}
  TraceValue(const std::string& s) : kind(Kind::text), text(s) {}
  TraceValue(const SceneObject* o) : kind(Kind::object), object(o) {}
  TraceValue(const Vec3& v) : kind(Kind::vec3), vec3(v) {}
  TraceValue(std::span<const int> list) : kind(Kind::integers), integers(list) {}

  nlohmann::json ToJson() const;
};

struct TraceField {
  std::string_view key;
  TraceValue value;
};

// One record as listeners of typed events see it. Accessors read a field by name, or give the
// fallback when the event has no such field (or one of another kind).
struct TraceEvent {
  std::string_view type;
  std::uint64_t frame = 0;
  double time = 0.0;
  double real = 0.0;
  std::span<const TraceField> fields;

  const TraceValue* Find(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  std::string_view Text(std::string_view key, std::string_view fallback = {}) const;
  std::int64_t Int(std::string_view key, std::int64_t fallback = 0) const;
  double Real(std::string_view key, double fallback = 0.0) const;
  bool Bool(std::string_view key, bool fallback = false) const;
  // The record as the sink writes it.
  nlohmann::json ToJson() const;
};

class Trace {
 public:
  using Listener = std::function<void(const nlohmann::json& record)>;
  using EventListener = std::function<void(const TraceEvent& event)>;

  explicit Trace(const Clock& clock) : clock_(&clock) {}

  bool Enabled() const { return out_ != nullptr || !listeners_.empty() || !eventListeners_.empty(); }
  // Writes records to `out` (not owned; nullptr turns the file output off).
  void SetOutput(std::ostream* out) { out_ = out; }
  // Listeners of JSON records see every record as it is made (text mode, the sound, tests).
  void AddListener(Listener listener) { listeners_.push_back(std::move(listener)); }
  // Listeners of typed events see every record too, before the JSON listeners, unformatted.
  void AddEventListener(EventListener listener) { eventListeners_.push_back(std::move(listener)); }
  void ClearListeners() {
    listeners_.clear();
    eventListeners_.clear();
  }

  void Record(std::string_view type, std::initializer_list<TraceField> fields = {});
  void Record(std::string_view type, std::span<const TraceField> fields);

 private:
  const Clock* clock_;
  std::ostream* out_ = nullptr;
  std::vector<Listener> listeners_;
  std::vector<EventListener> eventListeners_;
};

}  // namespace engine
