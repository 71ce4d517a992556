// The analytics client: initialise once, then send progression events (status and name).
// MemoryAnalytics records them (tests); FileAnalytics appends one JSON line per event to a
// file in the save folder, each line whole or not at all.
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
  // Why events sent are not where the client keeps them (a failed append), in a few words;
  // empty while every one is kept. A lost event stays lost: this never clears.
  virtual std::string keepProblem() const { return {}; }

 protected:
  int initializeCount_ = 0;
  std::vector<ProgressionEvent> events_;
};

using MemoryAnalytics = AnalyticsClient;

class FileAnalytics : public AnalyticsClient {
 public:
  // Creates the file's folder if missing; events are appended to what earlier runs wrote. A
  // last line left without its newline (a crash in the middle of a write elsewhere) is ended
  // before the first event is appended, so it stays a line of its own.
  explicit FileAnalytics(std::filesystem::path file);
  // Appends the event's line in one write; a write cut short is taken back (the file truncated
  // to where it was), so the log never holds part of a line.
  void SendProgression(ProgressionStatus status, const std::string& name) override;
  const std::filesystem::path& file() const { return file_; }
  std::string keepProblem() const override;

 private:
  bool Append(const std::string& line, std::string& why);
  std::filesystem::path file_;
  int lost_ = 0;           // events not appended
  std::string lastError_;  // why the last of them was not
};

}  // namespace engine
