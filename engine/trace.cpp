#include "engine/trace.h"

#include <ostream>

#include "engine/clock.h"

namespace engine {

void Trace::Record(std::string_view type, nlohmann::json fields) {
  if (!Enabled()) return;
  nlohmann::json record = nlohmann::json::object();
  record["frame"] = clock_->frame();
  record["time"] = clock_->scaledTime();
  record["real"] = clock_->realTime();
  record["type"] = type;
  if (fields.is_object()) {
    for (auto& [key, value] : fields.items()) record[key] = std::move(value);
  }
  if (out_) *out_ << record.dump() << '\n';
  for (const auto& listener : listeners_) listener(record);
}

}  // namespace engine
