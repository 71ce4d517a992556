// The analytics clients. FileAnalytics appends with POSIX calls, so that the log is opened
// without following a link planted in its place; a lost event line is not worth an fsync per
// event, and appending keeps every earlier run's events.
#include "engine/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string FileAnalytics::keepProblem() const {
  if (lost_ == 0) return {};
  return std::to_string(lost_) + (lost_ == 1 ? " progression event" : " progression events") + " not written to " +
         file_.string() + ": " + lastError_;
}

void FileAnalytics::SendProgression(ProgressionStatus status, const std::string& name) {
  AnalyticsClient::SendProgression(status, name);
  // Ordered so that every line reads status, value, name.
  nlohmann::ordered_json line;
  line["status"] = ToString(status);
  line["value"] = static_cast<int>(status);
  line["name"] = name;
  std::string why;
  if (Append(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", why)) return;
  ++lost_;
  lastError_ = why;
  Log::Error("analytics", "cannot append to " + file_.string() + ": " + why);
}

bool FileAnalytics::Append(const std::string& line, std::string& why) {
  auto errnoText = [](int err) { return std::error_code(err, std::generic_category()).message(); };
  // Not through a link, and never blocked on a pipe: only a regular file of our own is written.
  const int fd = ::open(file_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    why = err == ELOOP ? "it is a symbolic link" : errnoText(err);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    why = "not a regular file";
    return false;
  }
  // A torn last line (no newline at the end) is ended first, in the same write, so the event
  // is never glued to it.
  const off_t before = info.st_size;
  std::string text = line;
  char last = '\n';
  if (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n') text.insert(text.begin(), '\n');
  ssize_t n = -1;
  do {
    n = ::write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  bool ok = n == static_cast<ssize_t>(text.size());
  if (!ok) {
    // A full disk (or a file size limit) takes part of a line or none; what part there is goes.
    why = n < 0 ? errnoText(errno) : "the disk took " + std::to_string(n) + " of its " + std::to_string(text.size()) + " bytes";
    if (n > 0 && ::ftruncate(fd, before) != 0) why += " (and the part written could not be taken back)";
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errnoText(errno);
  }
  return ok;
}

}  // namespace engine
