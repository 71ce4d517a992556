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

void FileAnalytics::SendProgression(ProgressionStatus status, const std::string& name) {
  AnalyticsClient::SendProgression(status, name);
  // Ordered so that every line reads status, value, name.
  nlohmann::ordered_json line;
  line["status"] = ToString(status);
  line["value"] = static_cast<int>(status);
  line["name"] = name;
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  auto fail = [&](const std::string& why) { Log::Error("analytics", "cannot append to " + file_.string() + ": " + why); };
  // Not through a link, and never blocked on a pipe: only a regular file of our own is written.
  const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    fail(err == ELOOP ? "it is a symbolic link" : std::error_code(err, std::generic_category()).message());
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fail("not a regular file");
    return;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      fail(std::error_code(err, std::generic_category()).message());
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) fail(std::error_code(errno, std::generic_category()).message());
}

}  // namespace engine
