#include "engine/analytics.h"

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
}
FileAnalytics::FileAnalytics(std::filesystem::path file) : file_(std::move(file)) {}
void FileAnalytics::SendProgression(ProgressionStatus status, const std::string& name) {
  AnalyticsClient::SendProgression(status, name);
}
}  // namespace engine
