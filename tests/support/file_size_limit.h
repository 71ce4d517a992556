// A disk that fills at a given size, for as long as the object lives: the process's file size
// limit (RLIMIT_FSIZE) set to `bytes`, so that a write into a regular file past that offset is
// cut short there and the next one fails with EFBIG. SIGXFSZ is ignored meanwhile, so the write
// returns its error instead of ending the process (as the game itself ignores it). Pipes,
// terminals and devices are not limited; a file gtest captures stderr into is.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace test_support {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace test_support
