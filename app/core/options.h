// The `crossroads` command line: which frontend plays (window, text, headless) and the options
// of `crossroads play`. Parsing never exits; it returns the options, a help text or a usage
// error for main() to report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace crossroads {

enum class Frontend {
  automatic,  // window when a display is available, else text mode
  window,
  text,
  headless,
};

struct Options {
  Frontend frontend = Frontend::automatic;
  // Headless player: answers to tap in order across levels (0 or 1), then random ones from
  // `seed` when given, else answer 0.
  std::vector<int> answers;
  std::optional<std::uint32_t> seed;
  // Stop after this many levels have been played through their upgrade reveal or gallery;
  // 0: until the story is complete.
  int levels = 0;
  std::filesystem::path saveDir;     // empty: DefaultSaveDir()
  std::filesystem::path contentDir;  // empty: DefaultContentDir()
  std::filesystem::path traceFile;   // empty: no trace
  bool traceAppend = false;          // add to the trace file (a session reopened after Quit to title)
  int fps = 60;                      // frames per second of the fixed frame time
  float fixedStep = 0.02f;           // the engine's fixed step, seconds
  bool verbose = false;
  // Window: stop after this many frames (0: until quit), write a PNG of the last frame, and
  // step by the fixed frame time (1/fps) instead of the measured one.
  int frames = 0;
  std::filesystem::path screenshot;
  bool fixedFrame = false;
  // Window: show the title screen even in a scripted run; pause at this frame of play (0: no).
  bool title = false;
  int pauseAt = 0;
  // Window: its size at start-up in pixels (0: 720x1280, the reference canvas's shape).
  int windowWidth = 0, windowHeight = 0;
  // Headless: every answer path of every level template from a fresh save instead of one run.
  bool allPaths = false;
  // Text mode: many times real speed (the fixed frame time, no sleeping).
  bool fast = false;
};

struct ParsedCommand {
  enum class Kind { run, help, error } kind = Kind::run;
  Options options;
  std::string text;  // the help text, or the one-line usage error
};

// Parses argv (argv[0] is the program name).
ParsedCommand ParseCommandLine(int argc, const char* const* argv);
std::string HelpText();
// Every option ParseCommandLine takes, as written on the command line ("-h", "--help", ...).
std::span<const std::string_view> OptionNames();

// $XDG_DATA_HOME/crossroads, else ~/.local/share/crossroads (else ./crossroads-save).
std::filesystem::path DefaultSaveDir();
// The save folder a run plays on: --save-dir, else the default.
inline std::filesystem::path SaveDirOf(const Options& options) {
  return options.saveDir.empty() ? DefaultSaveDir() : options.saveDir;
}
// The files of the save folder: the progress (with the temporary files of its writes beside it,
// named after it) and the analytics log.
inline constexpr const char* kPrefsFileName = "prefs.json";
inline constexpr const char* kAnalyticsFileName = "analytics.jsonl";
// The save folder's file that `file` is (the same path, or through a link), or nothing: an
// output option naming one of them would overwrite the saved progress. Any name the save uses
// counts, also one not made yet (a first run's save, the next write's temporary file).
std::optional<std::filesystem::path> SaveFileAt(const std::filesystem::path& file, const std::filesystem::path& saveDir);
// The content folder beside the program (app/core/data_dirs.h): the installed copy, or the
// build tree's link to the source's.
std::filesystem::path DefaultContentDir();

}  // namespace crossroads
