// One game per save folder: an advisory lock on a file of the folder (flock), held for the
// whole run by every frontend that plays on the folder, so that a second game on the same folder
// (another window, a terminal, a test run) is refused before it reads or writes anything. The
// operating system lets go of it when the process ends, however it ends. Whoever takes it
// removes the temporary files of the progress that a game killed in the middle of a write left.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace crossroads {

// The lock file's name in the save folder (never removed: removing it would let two games
// hold locks on two different files).
inline constexpr const char* kLockFileName = "crossroads.lock";

class SaveFolderLock {
 public:
  enum class State {
    held,         // this process has the folder
    busy,         // another process has it
    unavailable,  // no lock file could be had (a read-only folder, a link in its place): played
                  // without one
  };

  // Takes the lock on `folder`, making the folder when missing; never waits.
  static SaveFolderLock Take(const std::filesystem::path& folder);

  SaveFolderLock(SaveFolderLock&& other) noexcept;
  SaveFolderLock& operator=(SaveFolderLock&& other) noexcept;
  SaveFolderLock(const SaveFolderLock&) = delete;
  SaveFolderLock& operator=(const SaveFolderLock&) = delete;
  ~SaveFolderLock();

  State state() const { return state_; }
  // Why the lock is unavailable, in a few words; empty otherwise.
  const std::string& problem() const { return problem_; }

 private:
  SaveFolderLock() = default;
  int fd_ = -1;
  State state_ = State::unavailable;
  std::string problem_;
};

// What every frontend that plays on a save folder does first: the lock on `saveDir`, to keep
// until the run ends; nothing, having said on stderr that another Crossroads is using the
// folder, when play must not go on (the command then exits with its usage error's status).
std::optional<SaveFolderLock> LockSaveFolder(const std::filesystem::path& saveDir);

// The line a refused game prints (after the command's "crossroads: ").
std::string SaveFolderBusyMessage(const std::filesystem::path& saveDir);

// The usage error's exit status, which a refused game exits with.
inline constexpr int kUsageErrorStatus = 2;

}  // namespace crossroads
