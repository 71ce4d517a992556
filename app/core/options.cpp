/*
 * Turns the command line into a ParsedCommand (options to play with, a text to print, or an error)
 * and decides where the save lives. ParseCommandLine walks the arguments once, checks each against
 * the option table, stores its value in Options and notes which frontend the option calls for.
 * Rules between options wait until the walk is over, so options may come in either order. The last
 * of these rules asks SaveFileAt whether an output would land on a file of the save folder.
 * Nothing here opens or writes a file.
 */
#include "app/core/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <string_view>
#include <utility>

#include "app/core/save_lock.h"  // the lock file is a file of the save folder
#include "app/core/version.h"
#include "engine/output_file.h"

namespace crossroads {

namespace {

// Every line within 80 columns. The player's options first, the ones tests and scripted runs
// use under their own heading; every option the parser takes is listed (kOptionNames).
constexpr std::string_view kHelp =
    "Usage: crossroads [play] [--window | --text | --headless] [options]\n"
    "\n"
    "Plays Crossroads. With no frontend option it opens a window when a display\n"
    "opens, else it plays in the terminal and says why.\n"
    "\n"
    "Frontends:\n"
    "  --window           play in a window\n"
    "  --text             play in the terminal: the story in words, 1 or 2 to answer\n"
    "  --headless         no window: a simulated player (see Developer options)\n"
    "\n"
    "Options:\n"
    "  --save-dir DIR     where progress is saved (default:\n"
    "                     $XDG_DATA_HOME/crossroads, else ~/.local/share/crossroads)\n"
    "  --window-size WxH  open the window at W by H pixels (a tall phone: 720x1560)\n"
    "  --fast             in the terminal, play many times faster than real time\n"
    "  --verbose          print info log lines too, and the sound libraries' own\n"
    "  -h, --help         show this help\n"
    "  --version          show the version (and the commit it was built from)\n"
    "\n"
    "Keys in the window (a click or a touch taps the answers and the buttons):\n"
    "  Escape             pause; back from the overlay or the settings; on the\n"
    "                     title, quit (closing the window quits too; progress is\n"
    "                     saved as it is made)\n"
    "  F1                 show or hide the frame times\n"
    "Keys in the terminal: 1 or 2 then Enter answers, Enter goes on, Ctrl-D quits.\n"
    "\n"
    "Developer options:\n"
    "  --content DIR      the content folder (default: the installed or in-tree one)\n"
    "  --trace FILE       write the trace (JSON Lines) to FILE (never a file of the\n"
    "                     save folder, nor a pipe)\n"
    "  --fixed-step S     the engine's fixed step in seconds (default 0.02); fades\n"
    "                     and the answer buttons advance by it every frame\n"
    "\n"
    "Developer options of --headless and --window (the simulated player):\n"
    "  --answers LIST     answers to tap, in order across levels: 0 (first) or 1\n"
    "                     (second), separated by commas, e.g. 0,1,0\n"
    "  --seed N           once the list runs out, pick answers at random from seed N\n"
    "                     (default: answer 0)\n"
    "  --fps N            frames per second of the fixed frame time (default 60)\n"
    "\n"
    "Developer options of --headless:\n"
    "  --levels N         stop after N levels played through their upgrade reveal or\n"
    "                     gallery (default: until the story is complete)\n"
    "  --all-paths        play every level template through each of its eight answer\n"
    "                     paths (000 to 111), each from a fresh save of its own, to\n"
    "                     its upgrade reveal or gallery and the reload; one line per\n"
    "                     path and a last line \"N passed, M failed\"; exit status 1\n"
    "                     if any failed (not with --answers, --seed, --levels,\n"
    "                     --save-dir or --trace)\n"
    "\n"
    "Developer options of --window:\n"
    "  --frames N         stop after N frames\n"
    "  --screenshot FILE  write a PNG of the last frame to FILE (never a file of the\n"
    "                     save folder, nor a pipe)\n"
    "  --fixed-frame      step by the fixed frame time (1/fps), not the measured one\n"
    "  --title            show the title screen in a scripted run too (--answers,\n"
    "                     --seed or --frames skip it; a player gets it)\n"
    "  --pause-at N       pause at frame N of play, as the pause button does\n"
    "\n"
    "Environment:\n"
    "  SDL_VIDEODRIVER=offscreen\n"
    "                     draw the window with no display (never chosen unasked)\n"
    "  CROSSROADS_GL=es   ask for OpenGL ES 3.0 instead of OpenGL 3.3\n"
    "\n"
    "One game at a time plays on a save folder; another one started on it is told\n"
    "so and exits with the usage error's status.\n"
    "\n"
    "Exit status: 0 success, 2 usage error, 1 bad content or a failure (a trace or\n"
    "screenshot not written whole, progress or analytics not saved).\n";

// What the parser takes: an argument not named here is an unknown option before anything
// else looks at it, and the help's test checks that each is listed.
constexpr std::string_view kOptionNames[] = {
    "--window", "--text",      "--headless",   "--save-dir",    "--window-size", "--fast",     "--verbose",
    "-h",       "--help",      "--version",    "--content",    "--trace",       "--fixed-step",  "--answers",  "--seed",
    "--fps",    "--levels",    "--all-paths",  "--frames",      "--screenshot",  "--fixed-frame",
    "--title",  "--pause-at",
};

// Starts from a fresh ParsedCommand, so whatever options were read before the fault are dropped
// with it.
ParsedCommand Error(std::string message) {
  ParsedCommand result;
  result.kind = ParsedCommand::Kind::error;
  result.text = std::move(message);
  return result;
}

// Succeeds only when the whole text is one number: "12" passes, while "12x", "12 " and the empty
// text fail. After a failure `out` may already hold the leading digits, so a caller must not use
// it; the callers here return an error at once.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
#if !defined(__cpp_lib_to_chars)
  // The libc++ of Debian's emscripten parses only integers with from_chars; strtod takes the
  // same plain decimals once the forms from_chars refuses (blanks, a sign of +) are refused.
  if constexpr (std::is_floating_point_v<T>) {
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
    if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    // strtod reads up to a terminating null, which a string_view does not promise, so it gets a
    // copy that has one.
    const std::string copy(text);
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so a value left by an earlier call
    // would look like a failure.
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    // Stopping before the end means trailing text: "0.02s" stops at the "s" and is refused.
    if (errno != 0 || end != copy.c_str() + copy.size()) return false;
    out = static_cast<T>(value);
    return true;
  } else
#endif
  {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // An overflow shows in `ec`, trailing text in `ptr`. For an unsigned type from_chars takes no
    // minus sign, so "-1" is refused rather than wrapped round.
    return ec == std::errc{} && ptr == end && !text.empty();
  }
}

// Reads "0,1" in two rounds: the comma at 1 gives the item "0" and moves start to 2, then no
// further comma is found and the rest, "1", ends the list. An empty item is neither 0 nor 1, so
// "0,,1" and "0," fail. Answers are appended, so a second --answers on the line carries on the
// list of the first.
bool ParseAnswers(std::string_view text, std::vector<int>& out) {
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (item != "0" && item != "1") return false;
    out.push_back(item == "0" ? 0 : 1);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

std::string HelpText() { return std::string(kHelp); }

// The span looks into the static table, so it stays valid for the whole run.
std::span<const std::string_view> OptionNames() { return kOptionNames; }

// The first fault found ends the parse, so one message is given even when several options are
// wrong. The flags such as headlessOnly only record what was asked for; they are judged after the
// loop, when the frontend is known.
ParsedCommand ParseCommandLine(int argc, const char* const* argv) {
  ParsedCommand result;
  Options& o = result.options;
  // Tells a frontend named on the line from the one Options starts with, so the first choice never
  // clashes with the default and naming the same one twice is accepted.
  bool frontendSet = false;
  bool headlessOnly = false;
  // Holds the latest option of its group for the error message: with "--levels 2 --all-paths" and
  // no --headless, the message names --all-paths.
  std::string headlessOption;
  bool playerOnly = false;  // the simulated player's options: --headless or --window
  std::string playerOption;
  bool windowOnly = false;
  bool textOnly = false;
  std::string windowOption;
  int i = 1;
  // Only the first argument may be "play"; the loop refuses the word in an option's place later
  // on.
  if (i < argc && std::string_view(argv[i]) == "play") ++i;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "play") return Error("\"play\" comes first, before the options");
    if (std::find(std::begin(kOptionNames), std::end(kOptionNames), arg) == std::end(kOptionNames)) {
      return Error("unknown option \"" + std::string(arg) + "\" (see crossroads --help)");
    }
    // Takes the next argument as it stands, even one that begins with a dash, and moves i past it
    // so that the loop does not read it as an option. With nothing left it returns false and
    // leaves `out` alone.
    auto value = [&](std::string_view& out) -> bool {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--help" || arg == "-h") {
      // Returns at once: the arguments after it are not read and the rules below the loop are not
      // applied. A fault earlier on the line still wins, so "--fps 0 --help" reports the --fps
      // error.
      result.kind = ParsedCommand::Kind::help;
      result.text = HelpText();
      return result;
    } else if (arg == "--version") {
      // Printed and exit 0, as help is.
      result.kind = ParsedCommand::Kind::help;
      result.text = VersionLine() + "\n";
      return result;
    } else if (arg == "--window" || arg == "--text" || arg == "--headless") {
      const Frontend f = arg == "--window" ? Frontend::window : arg == "--text" ? Frontend::text : Frontend::headless;
      if (frontendSet && o.frontend != f) return Error("choose one of --window, --text and --headless");
      o.frontend = f;
      frontendSet = true;
    } else if (arg == "--answers") {
      if (!value(v)) return Error("--answers needs a list such as 0,1,0");
      if (!ParseAnswers(v, o.answers)) return Error("--answers takes 0 and 1 separated by commas, got \"" + std::string(v) + "\"");
      playerOnly = true;
      playerOption = "--answers";
    } else if (arg == "--seed") {
      std::uint32_t seed = 0;
      if (!value(v) || !ParseNumber(v, seed)) return Error("--seed needs a whole number from 0 to 4294967295");
      // The seed is optional, so a seed of 0 still counts as given.
      o.seed = seed;
      playerOnly = true;
      playerOption = "--seed";
    } else if (arg == "--levels") {
      // At least 1, because the --all-paths check below takes a count above 0 as the sign that
      // --levels was given.
      if (!value(v) || !ParseNumber(v, o.levels) || o.levels < 1) return Error("--levels needs a whole number of 1 or more");
      headlessOnly = true;
      headlessOption = "--levels";
    } else if (arg == "--all-paths") {
      o.allPaths = true;
      headlessOnly = true;
      headlessOption = "--all-paths";
    } else if (arg == "--fps") {
      if (!value(v) || !ParseNumber(v, o.fps) || o.fps < 1 || o.fps > 1000) return Error("--fps needs a whole number from 1 to 1000");
      playerOnly = true;
      playerOption = "--fps";
    } else if (arg == "--fixed-step") {
      float step = 0.0f;
      // The range is written as a negated "inside" test so that a NaN is refused: both comparisons
      // are false for it, while "step < 0.001f || step > 1.0f" would let it through.
      if (!value(v) || !ParseNumber(v, step) || !(step >= 0.001f && step <= 1.0f))
        return Error("--fixed-step needs a number of seconds from 0.001 to 1");
      o.fixedStep = step;
    } else if (arg == "--save-dir") {
      if (!value(v) || v.empty()) return Error("--save-dir needs a folder");
      o.saveDir = std::string(v);
    } else if (arg == "--content") {
      if (!value(v) || v.empty()) return Error("--content needs a folder");
      o.contentDir = std::string(v);
    } else if (arg == "--trace") {
      // An empty name is refused here because an empty path stands for "not given" in the checks
      // after the loop.
      if (!value(v) || v.empty()) return Error("--trace needs a file");
      o.traceFile = std::string(v);
    } else if (arg == "--frames") {
      if (!value(v) || !ParseNumber(v, o.frames) || o.frames < 1) return Error("--frames needs a whole number of 1 or more");
      windowOnly = true;
      windowOption = "--frames";
    } else if (arg == "--screenshot") {
      if (!value(v) || v.empty()) return Error("--screenshot needs a file");
      o.screenshot = std::string(v);
      windowOnly = true;
      windowOption = "--screenshot";
    } else if (arg == "--fixed-frame") {
      o.fixedFrame = true;
      windowOnly = true;
      windowOption = "--fixed-frame";
    } else if (arg == "--title") {
      o.title = true;
      windowOnly = true;
      windowOption = "--title";
    } else if (arg == "--pause-at") {
      if (!value(v) || !ParseNumber(v, o.pauseAt) || o.pauseAt < 1) return Error("--pause-at needs a whole number of 1 or more");
      windowOnly = true;
      windowOption = "--pause-at";
    } else if (arg == "--window-size") {
      // For "720x1560" x is 3, so the width is "720" and the height "1560". A missing value and a
      // missing "x" both end as npos and share one message; "720x1560x2" fails because "1560x2" is
      // not wholly a number.
      const std::size_t x = value(v) ? v.find('x') : std::string_view::npos;
      if (x == std::string_view::npos || !ParseNumber(v.substr(0, x), o.windowWidth) ||
          !ParseNumber(v.substr(x + 1), o.windowHeight) || o.windowWidth < 1 || o.windowHeight < 1)
        return Error("--window-size needs a width and a height in pixels, as 720x1560");
      windowOnly = true;
      windowOption = "--window-size";
    } else if (arg == "--fast") {
      o.fast = true;
      textOnly = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else {
      // Named in kOptionNames but handled nowhere above.
      return Error("option \"" + std::string(arg) + "\" is listed but not handled (a fault of this build)");
    }
  }
  // Comes before the --all-paths rules, so those can count on --headless having been chosen.
  if (headlessOnly && o.frontend != Frontend::headless) return Error(headlessOption + " is an option of --headless");
  if (o.allPaths) {
    // Each path chooses its own answers and plays from a fresh save of its own.
    for (auto [set, name] : {std::pair{!o.answers.empty(), "--answers"}, std::pair{o.seed.has_value(), "--seed"},
                             std::pair{o.levels > 0, "--levels"}, std::pair{!o.saveDir.empty(), "--save-dir"},
                             std::pair{!o.traceFile.empty(), "--trace"}}) {
      // The first clash in the order listed is the one reported.
      if (set) return Error(std::string("--all-paths plays every path from a fresh save; it takes no ") + name);
    }
  }
  // The simulated player also plays in a window (screenshots of a scripted run).
  if (playerOnly && o.frontend != Frontend::headless && o.frontend != Frontend::window) {
    return Error(playerOption + " is an option of --headless or --window");
  }
  if (windowOnly && o.frontend != Frontend::window) return Error(windowOption + " is an option of --window");
  // Refused before anything is opened: opening an output empties the file, and opening a pipe
  // would wait for a reader.
  for (const auto& [name, file] : {std::pair<const char*, const std::filesystem::path&>{"--trace", o.traceFile},
                                   std::pair<const char*, const std::filesystem::path&>{"--screenshot", o.screenshot}}) {
    if (file.empty()) continue;
    // Done after the loop because --save-dir may follow --trace or --screenshot on the line, and
    // the folder must be the final one.
    if (auto save = SaveFileAt(file, SaveDirOf(o))) {
      return Error(std::string(name) + " " + file.string() + " is the save file " + save->string() + "; choose another file");
    }
    if (auto problem = engine::OutputFileProblem(file)) {
      return Error(std::string(name) + " " + file.string() + " is " + *problem + ", not a file; choose a file");
    }
  }
  // With no frontend named the game may still end up in the terminal, so --fast is let through
  // then; only an explicit window or headless run refuses it.
  if (textOnly && o.frontend != Frontend::text && o.frontend != Frontend::automatic) {
    return Error("--fast is an option of --text");
  }
  return result;
}

std::filesystem::path DefaultSaveDir() {
  // XDG_DATA_HOME counts only when absolute, as the XDG base directory rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / "crossroads";
  // An empty HOME is passed over: it would turn the path into a relative
  // ".local/share/crossroads".
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "crossroads";
  }
  // Relative, so this last resort lies in whatever folder the game is started from.
  return std::filesystem::path("crossroads-save");
}

// Tells whether writing to `file` would hit one of the save's own files, and returns that file's
// path below `saveDir`, or nullopt. Two tests are needed: comparing resolved names also works for
// a file that does not exist yet, and comparing identity finds an existing one under an unrelated
// name.
std::optional<std::filesystem::path> SaveFileAt(const std::filesystem::path& file, const std::filesystem::path& saveDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Links are followed by hand too: weakly_canonical leaves a link to a file not yet made (a
  // first run's save) unresolved, and opening it would create that file.
  fs::path resolved = fs::absolute(file, ec);
  // The limit of 40 ends the walk on links that point at each other in a circle.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(resolved, ec)); ++hops) {
    const fs::path next = fs::read_symlink(resolved, ec);
    if (ec) break;
    // A relative link is read from the folder that holds it: /tmp/out pointing to "save/x" leads
    // to /tmp/save/x.
    resolved = next.is_absolute() ? next : resolved.parent_path() / next;
  }
  // Resolves linked folders and ".." in the part of the path that exists and keeps the rest as
  // written, so both sides of the comparison below have the same form.
  const fs::path target = fs::weakly_canonical(resolved, ec);
  // The save's names: the progress, its temporary files and the copies of a corrupt one moved
  // aside (all named after it), the analytics log and the folder's lock.
  auto saveName = [](const std::string& name) {
    // The added dot keeps the match to names derived from the progress file: that name plus ".tmp"
    // counts, that name plus "2" does not.
    return name == kPrefsFileName || name.starts_with(std::string(kPrefsFileName) + ".") || name == kAnalyticsFileName ||
           name == kLockFileName;
  };
  // The same name once links and ".." are resolved...
  const fs::path folder = fs::weakly_canonical(fs::absolute(saveDir, ec), ec);
  // Only files directly in the save folder count; one in a subfolder, or one there with another
  // name, is free to use.
  if (target.parent_path() == folder && saveName(target.filename().string())) return saveDir / target.filename();
  // ...or the same file under another name (a hard link).
  for (const auto& entry : fs::directory_iterator(saveDir, ec)) {
    // A `file` that does not exist gives false here rather than an exception. When the save folder
    // is missing, the iterator starts at its end and this loop does not run.
    std::error_code same;
    if (saveName(entry.path().filename().string()) && fs::equivalent(file, entry.path(), same)) return entry.path();
  }
  return std::nullopt;
}

}  // namespace crossroads
