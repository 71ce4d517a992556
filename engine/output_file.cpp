#include "engine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace engine {

namespace {

std::optional<std::string> KindProblem(mode_t mode) {
  if (S_ISREG(mode) || S_ISCHR(mode)) return std::nullopt;
  if (S_ISFIFO(mode)) return std::string("a named pipe");
  if (S_ISSOCK(mode)) return std::string("a socket");
  if (S_ISBLK(mode)) return std::string("a block device");
  if (S_ISDIR(mode)) return std::string("a folder");
  return std::string("not a file");
}

}  // namespace

std::optional<std::string> OutputFileProblem(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;  // nothing there yet (or opening will say why)
  return KindProblem(info.st_mode);
}

std::FILE* OpenOutputFile(const std::filesystem::path& file, bool append, std::string& error) {
  // The check before opening is not enough alone: a pipe can appear in between. Opened
  // non-blocking, a pipe with no reader fails at once instead of waiting for one, and what was
  // opened is looked at before anything is written (or truncated: a pipe ignores O_TRUNC).
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : 0);
  const int fd = ::open(file.c_str(), flags, 0644);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category()).message();
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = std::error_code(errno, std::generic_category()).message();
    ::close(fd);
    return nullptr;
  }
  if (auto problem = KindProblem(info.st_mode)) {
    error = *problem + ", not a file";
    ::close(fd);
    return nullptr;
  }
  if (!append && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    error = std::error_code(errno, std::generic_category()).message();
    ::close(fd);
    return nullptr;
  }
  // Writes wait as writes to a file do (a terminal's flow control).
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* out = ::fdopen(fd, append ? "a" : "w");
  if (!out) {
    error = std::error_code(errno, std::generic_category()).message();
    ::close(fd);
  }
  return out;
}

}  // namespace engine
