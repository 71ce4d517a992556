// The analytics clients. FileAnalytics appends with std::ofstream: a lost event line is not
// worth an fsync per event, and appending keeps every earlier run's events.
#include "engine/analytics.h"

#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>  // one JSON line per event

#include "engine/log.h"

namespace engine {

const char* ToString(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::start: return "start";
    case ProgressionStatus::complete: return "complete";
    case ProgressionStatus::fail: return "fail";
  }
  return "unknown";
}

void AnalyticsClient::Initialize() { ++initializeCount_; }

void AnalyticsClient::SendProgression(ProgressionStatus status, const std::string& name) {
  events_.push_back({status, name});
  if (onSend) onSend(events_.back());
}

FileAnalytics::FileAnalytics(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
}

void FileAnalytics::SendProgression(ProgressionStatus status, const std::string& name) {
  AnalyticsClient::SendProgression(status, name);
  // Ordered so that every line reads status, value, name.
  nlohmann::ordered_json line;
  line["status"] = ToString(status);
  line["value"] = static_cast<int>(status);
  line["name"] = name;
  std::ofstream out(file_, std::ios::app);
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  out.flush();
  if (!out) Log::Error("analytics", "cannot append to " + file_.string());
}

}  // namespace engine
