// The analytics client: initialise once, then send progression events (status and name).
// MemoryAnalytics records them (tests); FileAnalytics appends one JSON line per event to a
// file in the save folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class ProgressionStatus { start = 1, complete = 2, fail = 3 };
const char* ToString(ProgressionStatus status);

struct ProgressionEvent {
  ProgressionStatus status;
  std::string name;
};

class AnalyticsClient {
 public:
  virtual ~AnalyticsClient() = default;
  virtual void Initialize();
  virtual void SendProgression(ProgressionStatus status, const std::string& name);
  int initializeCount() const { return initializeCount_; }
  const std::vector<ProgressionEvent>& events() const { return events_; }
  // Told of every event sent (the World traces them).
  std::function<void(const ProgressionEvent& event)> onSend;

 protected:
  int initializeCount_ = 0;
  std::vector<ProgressionEvent> events_;
};

using MemoryAnalytics = AnalyticsClient;

class FileAnalytics : public AnalyticsClient {
 public:
  // Creates the file's folder if missing; events are appended to what earlier runs wrote.
  explicit FileAnalytics(std::filesystem::path file);
  void SendProgression(ProgressionStatus status, const std::string& name) override;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace engine
