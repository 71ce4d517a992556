// The command as a first run meets it, in separate processes with the environment set: the
// frontend chosen only where a display really opens (a stale DISPLAY or WAYLAND_DISPLAY plays
// in the terminal, saying why), and nothing on stderr but the game's own lines.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "support/scratch.h"

namespace {

using test_support::ScratchDir;
using test_support::ReadFile;

namespace fs = std::filesystem;



struct Ran {
  int status = -1;
  std::string out, err;
};

// Runs crossroads with ARGS under `env -i`: only the variables given, so the machine's own
// display or driver choice plays no part. A window nobody can close is stopped after a minute.
// A session bus is named (one that is not there): without one, libdbus, which SDL's X11 driver
// starts, leaks what it allocated looking for one, and LeakSanitizer reports it.
Ran RunCrossroads(const std::string& env, const std::string& args, const fs::path& scratch) {
  const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  const std::string command = "env -i HOME='" + scratch.string() + "' PATH=/usr/bin:/bin DBUS_SESSION_BUS_ADDRESS='unix:path=" +
                              (scratch / "no-bus").string() + "' " + env + " timeout 60 '" +
                              CROSSROADS_BINARY + "' " + args + " --save-dir '" + (scratch / "save").string() +
                              "' --content '" + CROSSROADS_CONTENT_DIR + "' </dev/null >'" + out.string() + "' 2>'" +
                              err.string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

// An X display number no server on this machine holds (no socket, no lock file).
std::string FreeDisplay() {
  std::ifstream unixSockets("/proc/net/unix");
  const std::string sockets((std::istreambuf_iterator<char>(unixSockets)), std::istreambuf_iterator<char>());
  for (int n = 173;; ++n) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    if (!fs::exists(name) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
        sockets.find(name + "\n") == std::string::npos)
      return ":" + std::to_string(n);
  }
}

#ifdef CROSSROADS_BINARY_HAS_WINDOW

// A display variable naming no running server is no display: the game plays in the terminal
// with one line saying why (not in an offscreen window nobody sees), and a window asked for
// fails with the same reason. End of input ends text mode (--fast: at once), with status 0.
TEST(FirstRun, AStaleDisplayPlaysInTheTerminalSayingWhy) {
  const ScratchDir scratch("stale");
  const std::string x11 = FreeDisplay();
  const std::string runtime = "XDG_RUNTIME_DIR='" + scratch.path.string() + "'";
  struct Case {
    std::string env, args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"DISPLAY=" + x11, "", 0,
       "crossroads: no display available (DISPLAY=" + x11 + " names no running X server); playing in text mode\n"},
      {runtime + " WAYLAND_DISPLAY=crossroads-none", "", 0,
       "crossroads: no display available (WAYLAND_DISPLAY=crossroads-none names no running Wayland compositor); "
       "playing in text mode\n"},
      {runtime + " DISPLAY=" + x11 + " WAYLAND_DISPLAY=crossroads-none", "", 0,
       "crossroads: no display available (neither DISPLAY=" + x11 +
           " nor WAYLAND_DISPLAY=crossroads-none names a running display server); playing in text mode\n"},
      {"", "", 0,
       "crossroads: no display available (neither DISPLAY nor WAYLAND_DISPLAY is set); playing in text mode\n"},
      {"SDL_VIDEODRIVER= DISPLAY=" + x11, "", 0,  // empty: no driver asked for
       "crossroads: no display available (DISPLAY=" + x11 + " names no running X server); playing in text mode\n"},
      {"DISPLAY=" + x11, "play --window", 1,
       "crossroads: window: no display (DISPLAY=" + x11 + " names no running X server)\n"},
  };
  for (Case c : cases) {
    if (c.args.empty()) c.args = "--fast";
    const Ran ran = RunCrossroads(c.env, c.args, scratch.path);
    EXPECT_EQ(ran.status, c.status) << c.env << " " << c.args;
    EXPECT_EQ(ran.err, c.err) << c.env << " " << c.args;
    if (c.status == 0) {
      EXPECT_NE(ran.out.find("=== LEVEL 1 ==="), std::string::npos) << c.env;
    }
  }
}

// A window's run says nothing but the game's own lines: a missing sound device (here OpenAL
// Soft sent to an ALSA device that does not exist) is one warning, not the audio libraries'
// dozen (tests/app/window/sound_device_test.cpp has the line itself: whether the device is
// opened within a short run depends on how fast the sound renders).
TEST(FirstRun, AWindowRunPrintsOnlyTheGamesOwnLines) {
  const ScratchDir scratch("silent");
  const fs::path conf = scratch.path / "alsoft.conf";
  std::ofstream(conf) << "[general]\ndrivers = alsa\n[alsa]\ndevice = crossroads-no-such-device\n";
  const Ran ran = RunCrossroads("SDL_VIDEODRIVER=offscreen ALSOFT_CONF='" + conf.string() + "'",
                                "play --window --fixed-frame --frames 240", scratch.path);
  if (ran.status != 0 && ran.err.find("window:") != std::string::npos) GTEST_SKIP() << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;
  std::istringstream lines(ran.err);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("crossroads: ")) << line;
}

#endif  // CROSSROADS_BINARY_HAS_WINDOW

}  // namespace
