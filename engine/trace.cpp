#include "engine/trace.h"

#include <ostream>

#include "engine/clock.h"

namespace engine {

void Trace::Record(std::string_view type, nlohmann::json fields) {
  if (!Enabled()) return;
  // The clock fields and the type are set last so that an event field can never mask them.
  nlohmann::json record = fields.is_object() ? std::move(fields) : nlohmann::json::object();
  record["frame"] = clock_->frame();
  record["time"] = clock_->scaledTime();
  record["real"] = clock_->realTime();
  record["type"] = type;
  // Replacing bad UTF-8 keeps a stray byte in a name from throwing out of the frame loop.
  if (out_) *out_ << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  for (const auto& listener : listeners_) listener(record);
}

}  // namespace engine
