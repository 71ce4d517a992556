// One game per save folder: the command run as separate processes on one folder (a game
// holding it, a second one refused before it touches anything, the lock gone with a killed
// game), and every frontend failing the run when what it was asked to keep was not kept.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/options.h"
#include "app/core/runner.h"
#include "app/core/save_lock.h"
#include "app/core/text_mode.h"
#include "support/level1_content.h"
#include "support/scratch.h"

namespace {

using test_support::ScratchDir;
using test_support::ReadFile;

namespace fs = std::filesystem;
using crossroads::SaveFolderLock;



std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct Ran {
  int status = -1;  // the exit status
  std::string err;
};

// Runs `crossroads play ARGS` to its end, with no input, in the environment `env` adds to.
Ran RunCommand(const std::string& args, const fs::path& scratch, const std::string& env = "") {
  const fs::path err = scratch / "stderr.txt";
  const std::string command = env + " SDL_VIDEODRIVER=offscreen '" + std::string(CROSSROADS_BINARY) + "' play " + args +
                              " --content '" + CROSSROADS_CONTENT_DIR + "' </dev/null >/dev/null 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  Ran ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err)};
  fs::remove(err);
  return ran;
}

// A game in text mode, fed through a pipe: it holds its folder while the pipe stays open.
class TextGame {
 public:
  TextGame(const fs::path& saveDir, const fs::path& err) {
    int in[2];
    EXPECT_EQ(::pipe(in), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      const int out = ::open("/dev/null", O_WRONLY);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(errFd, 2);
      ::close(in[1]);
      ::execl(CROSSROADS_BINARY, CROSSROADS_BINARY, "play", "--text", "--fast", "--save-dir", saveDir.c_str(),
              "--content", CROSSROADS_CONTENT_DIR, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    input_ = in[1];
  }
  ~TextGame() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void Type(const std::string& text) { ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  // Closes its input (the end of input quits) and waits for its exit status.
  int Quit() {
    ::close(input_);
    input_ = -1;
    int status = -1;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// Waits until some process holds the folder's lock.
bool HeldElsewhere(const fs::path& dir) {
  for (int i = 0; i < 1000; ++i) {
    if (SaveFolderLock::Take(dir).state() == SaveFolderLock::State::busy) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string Refusal(const fs::path& dir) { return "crossroads: " + crossroads::SaveFolderBusyMessage(dir) + "\n"; }

// Every frontend, started on a folder another game holds, says so in one line and exits with
// the usage error's status before it reads or writes anything (not even its trace).
TEST(SaveFolder, EveryFrontendOnAFolderInUseIsRefusedBeforeTouchingIt) {
  const ScratchDir scratch("busy");
  const fs::path save = scratch.path / "save";
  const fs::path trace = scratch.path / "trace.jsonl";
  const SaveFolderLock other = SaveFolderLock::Take(save);  // another game has the folder
  ASSERT_EQ(other.state(), SaveFolderLock::State::held);
  std::vector<std::string> frontends = {"--headless --levels 1", "--text --fast"};
#ifdef CROSSROADS_BINARY_HAS_WINDOW
  frontends.push_back("--window --fixed-frame --frames 2");
#endif
  for (const std::string& frontend : frontends) {
    const Ran ran = RunCommand(frontend + " --save-dir '" + save.string() + "' --trace '" + trace.string() + "'", scratch.path);
    EXPECT_EQ(ran.status, 2) << frontend;
    EXPECT_EQ(ran.err, Refusal(save)) << frontend;
    EXPECT_EQ(Names(save), std::set<std::string>{crossroads::kLockFileName}) << frontend;
    EXPECT_FALSE(fs::exists(trace)) << frontend;
  }
}

// Two real games on one folder: the second is refused while the first plays on and saves with
// no failed write; once the first is killed the folder is free again.
TEST(SaveFolder, TwoGamesOnOneFolderGiveOneRefusalAndNoFailedWrite) {
  const ScratchDir scratch("two");
  const fs::path save = scratch.path / "save";
  const fs::path firstErr = scratch.path / "first.txt";
  fs::create_directories(save);
  { std::ofstream(save / "prefs.json.tmp-Xy12Zw") << "{\"level\": 3"; }  // a game died mid-write
  {
    TextGame first(save, firstErr);
    ASSERT_TRUE(HeldElsewhere(save)) << ReadFile(firstErr);
    const Ran second = RunCommand("--headless --levels 1 --save-dir '" + save.string() + "'", scratch.path);
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, Refusal(save));
    first.Type("1\n1\n1\n\n");  // the first level's three answers, then Enter at the reveal
    EXPECT_EQ(first.Quit(), 0) << ReadFile(firstErr);
    EXPECT_EQ(ReadFile(firstErr), "");
    EXPECT_NE(ReadFile(save / "prefs.json").find("\"level\": 1"), std::string::npos) << ReadFile(save / "prefs.json");
    EXPECT_EQ(Names(save), (std::set<std::string>{"analytics.jsonl", "crossroads.lock", "prefs.json"}));
  }
  {
    TextGame killed(save, firstErr);
    ASSERT_TRUE(HeldElsewhere(save));
    killed.Kill();
  }
  const Ran after = RunCommand("--headless --levels 1 --save-dir '" + save.string() + "'", scratch.path);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(SaveFolderLock::Take(save).state(), SaveFolderLock::State::held) << "a finished game left the folder locked";
}

// --all-paths plays each path in a folder of its own and locks each one: a run beside another
// run, or beside a game on the player's folder, is not refused.
TEST(SaveFolder, AllPathsLocksOnlyItsOwnFolders) {
  const ScratchDir scratch("all_paths");
  const SaveFolderLock player = SaveFolderLock::Take(scratch.path / "crossroads");  // the default folder below
  ASSERT_EQ(player.state(), SaveFolderLock::State::held);
  const std::string env = "XDG_DATA_HOME='" + scratch.path.string() + "' TMPDIR='" + scratch.path.string() + "'";
  const Ran first = RunCommand("--headless --all-paths", scratch.path, env);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
}

// What a run was asked to keep and could not makes every frontend exit 1 and say what: here
// the analytics log cannot be appended to (a folder stands in its place) while the progress
// saves.
TEST(SaveFolder, AnAnalyticsLogThatCannotBeWrittenFailsEveryFrontend) {
  const ScratchDir scratch("analytics");
  const fs::path save = scratch.path / "save";
  const std::string log = (save / "analytics.jsonl").string();
  std::vector<std::string> frontends = {"--headless --levels 1", "--text --fast"};
#ifdef CROSSROADS_BINARY_HAS_WINDOW
  frontends.push_back("--window --fixed-frame --frames 2");  // the first level's start is sent
#endif
  for (const std::string& frontend : frontends) {
    fs::remove_all(save);
    fs::create_directories(save / "analytics.jsonl");
    const Ran ran = RunCommand(frontend + " --save-dir '" + save.string() + "'", scratch.path);
    if (ran.err.find("window:") != std::string::npos) continue;  // no window can be had here
    EXPECT_EQ(ran.status, 1) << frontend << ": " << ran.err;
    // The run's last line says what was lost and why.
    EXPECT_TRUE(ran.err.ends_with(" not written to " + log + ": Is a directory\n")) << frontend << ": " << ran.err;
    EXPECT_NE(ran.err.find("crossroads: analytics: 1 progression event"), std::string::npos) << frontend << ": " << ran.err;
  }
}

}  // namespace
