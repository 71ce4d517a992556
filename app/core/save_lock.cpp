#include "app/core/save_lock.h"

#include <fcntl.h>
#include <sys/file.h>  // flock
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "app/core/options.h"  // the progress file's name
#include "engine/log.h"

namespace crossroads {

namespace fs = std::filesystem;

SaveFolderLock SaveFolderLock::Take(const fs::path& folder) {
  SaveFolderLock lock;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path file = folder / kLockFileName;
  // Never through a link, never blocked on a pipe planted in its place; in a read-only folder
  // an existing lock file can still be locked.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = ::open(file.c_str(), O_RDONLY | kFlags);
  if (fd < 0) {
    const int err = errno;
    lock.problem_ = "cannot open " + file.string() + ": " +
                    (err == ELOOP ? std::string("it is a symbolic link") : std::error_code(err, std::generic_category()).message());
    return lock;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    lock.problem_ = file.string() + " is not a regular file";
    return lock;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      lock.state_ = State::busy;
    } else {
      lock.problem_ = "cannot lock " + file.string() + ": " + std::error_code(err, std::generic_category()).message();
    }
    return lock;
  }
  lock.fd_ = fd;
  lock.state_ = State::held;
  return lock;
}

SaveFolderLock::SaveFolderLock(SaveFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_), problem_(std::move(other.problem_)) {}

SaveFolderLock& SaveFolderLock::operator=(SaveFolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = other.state_;
    problem_ = std::move(other.problem_);
  }
  return *this;
}

SaveFolderLock::~SaveFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the last descriptor of its open file
}

std::string SaveFolderBusyMessage(const fs::path& saveDir) {
  return "another Crossroads is using this save folder (" + saveDir.string() +
         "); close it first, or play on another folder with --save-dir";
}

std::optional<SaveFolderLock> LockSaveFolder(const fs::path& saveDir) {
  SaveFolderLock lock = SaveFolderLock::Take(saveDir);
  switch (lock.state()) {
    case SaveFolderLock::State::held: {
      // No other game writes here now: a temporary file of the progress is what a game that
      // died in the middle of a write left behind.
      std::error_code ec;
      const std::string leftover = std::string(kPrefsFileName) + ".tmp";
      for (const auto& entry : fs::directory_iterator(saveDir, ec)) {
        std::error_code kind;
        if (entry.path().filename().string().starts_with(leftover) && !entry.is_directory(kind)) fs::remove(entry.path(), kind);
      }
      break;
    }
    case SaveFolderLock::State::busy:
      std::fprintf(stderr, "crossroads: %s\n", SaveFolderBusyMessage(saveDir).c_str());
      return std::nullopt;
    case SaveFolderLock::State::unavailable:
      engine::Log::Warning("save", "playing without the save folder's lock: " + lock.problem());
      break;
  }
  return lock;
}

}  // namespace crossroads
