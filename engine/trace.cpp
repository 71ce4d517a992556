/*
 * Stamps each event with the clock's frame and times and hands it round, typed first and as JSON
 * after. Record builds the event on the stack over the caller's own fields and runs the typed
 * listeners; if a sink or JSON listener is present, it converts the event once and shares that
 * record, writing the sink's line before calling the JSON listeners. The accessors let typed
 * listeners read fields by name without that conversion.
 */
#include "engine/trace.h"

#include <ostream>

#include "engine/clock.h"
#include "engine/scene_object.h"

namespace engine {

nlohmann::json TraceValue::ToJson() const {
  switch (kind) {
    case Kind::null:
      return nullptr;
    case Kind::boolean:
      return boolean;
    case Kind::integer:
      return integer;
    case Kind::unsigned_integer:
      return unsigned_integer;
    case Kind::real:
      return real;
    case Kind::text:
      return std::string(text);
    case Kind::object:
      return object ? nlohmann::json(object->Path()) : nlohmann::json(nullptr);
    case Kind::vec3:
      return nlohmann::json::array({vec3.x, vec3.y, vec3.z});
    case Kind::integers: {
      nlohmann::json list = nlohmann::json::array();
      for (int i : integers) list.push_back(i);
      return list;
    }
  }
  return nullptr;
}

// The first field with the key wins, whereas in ToJson a later duplicate overwrites: with x=1 then
// x=2, this finds 1 and the JSON holds 2. The pointer leads into the caller's fields, so it must
// not outlive the event.
const TraceValue* TraceEvent::Find(std::string_view key) const {
  for (const TraceField& f : fields) {
    if (f.key == key) return &f.value;
  }
  return nullptr;
}

std::string_view TraceEvent::Text(std::string_view key, std::string_view fallback) const {
  if (key == "type") return type;
  const TraceValue* v = Find(key);
  return v && v->kind == TraceValue::Kind::text ? v->text : fallback;
}

// A real is cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
std::int64_t TraceEvent::Int(std::string_view key, std::int64_t fallback) const {
  const TraceValue* v = Find(key);
  if (!v) return fallback;
  switch (v->kind) {
    case TraceValue::Kind::integer:
      return v->integer;
    case TraceValue::Kind::unsigned_integer:
      return static_cast<std::int64_t>(v->unsigned_integer);
    case TraceValue::Kind::real:
      return static_cast<std::int64_t>(v->real);
    case TraceValue::Kind::boolean:
      return v->boolean ? 1 : 0;
    default:
      return fallback;
  }
}

// Unlike Int, this gives the fallback for a boolean.
double TraceEvent::Real(std::string_view key, double fallback) const {
  if (key == "real") return real;
  if (key == "time") return time;
  const TraceValue* v = Find(key);
  if (!v) return fallback;
  switch (v->kind) {
    case TraceValue::Kind::real:
      return v->real;
    case TraceValue::Kind::integer:
      return static_cast<double>(v->integer);
    case TraceValue::Kind::unsigned_integer:
      return static_cast<double>(v->unsigned_integer);
    default:
      return fallback;
  }
}

bool TraceEvent::Bool(std::string_view key, bool fallback) const {
  const TraceValue* v = Find(key);
  return v && v->kind == TraceValue::Kind::boolean ? v->boolean : fallback;
}

nlohmann::json TraceEvent::ToJson() const {
  // The clock fields and the type are set last so that an event field can never mask them.
  nlohmann::json record = nlohmann::json::object();
  for (const TraceField& f : fields) record[std::string(f.key)] = f.value.ToJson();
  record["frame"] = frame;
  record["time"] = time;
  record["real"] = real;
  record["type"] = type;
  return record;
}

void Trace::Record(std::string_view type, std::initializer_list<TraceField> fields) {
  Record(type, std::span<const TraceField>(fields.begin(), fields.size()));
}

void Trace::Record(std::string_view type, std::span<const TraceField> fields) {
  if (!Enabled()) return;
  // The event only views the type and fields, so a listener must copy whatever it keeps.
  const TraceEvent event{type, clock_->frame(), clock_->scaledTime(), clock_->realTime(), fields};
  // A listener must not add or clear listeners from here, as that would change the vector being
  // walked.
  for (const auto& listener : eventListeners_) listener(event);
  if (!out_ && listeners_.empty()) return;
  const nlohmann::json record = event.ToJson();
  // Replacing bad UTF-8 keeps a stray byte in a name from throwing out of the frame loop.
  if (out_) *out_ << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  for (const auto& listener : listeners_) listener(record);
}

}  // namespace engine
