// The crossroads command: parses the command line and hands over to a frontend (window, text
// mode or the headless runner). Exit status: 0 success, 2 usage error, 1 bad content or a
// failure, each failure with one line on stderr.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/options.h"
#include "app/core/runner.h"
#include "app/core/text_mode.h"
#ifdef CROSSROADS_HAVE_WINDOW
#include "app/window/gl_window.h"  // whether a display really opens
#include "app/window/window.h"
#endif

namespace {

[[maybe_unused]] bool DisplayNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
  using crossroads::Frontend;
  // A file size limit reached makes a write fail (EFBIG), which the saves handle as a full
  // disk, instead of ending the game in the middle of one.
  std::signal(SIGXFSZ, SIG_IGN);
  const crossroads::ParsedCommand command = crossroads::ParseCommandLine(argc, argv);
  switch (command.kind) {
    case crossroads::ParsedCommand::Kind::help:
      std::fputs(command.text.c_str(), stdout);
      return 0;
    case crossroads::ParsedCommand::Kind::error:
      std::fprintf(stderr, "crossroads: %s\n", command.text.c_str());
      return 2;
    case crossroads::ParsedCommand::Kind::run:
      break;
  }
  crossroads::Options options = command.options;
  if (options.frontend == Frontend::automatic) {
#ifdef CROSSROADS_HAVE_WINDOW
    // A display variable is not enough: one left over from a closed session names no server.
    if (std::string why; crossroads::DisplayOpens(&why)) {
      options.frontend = Frontend::window;
    } else {
      std::fprintf(stderr, "crossroads: no display available (%s); playing in text mode\n", why.c_str());
      options.frontend = Frontend::text;
    }
#else
    std::fprintf(stderr, "crossroads: %s; playing in text mode\n",
                 DisplayNamed() ? "built without the window" : "no display available");
    options.frontend = Frontend::text;
#endif
  }
  switch (options.frontend) {
    case Frontend::headless:
      return crossroads::RunHeadless(options);
    case Frontend::text:
      return crossroads::RunTextMode(options);
    case Frontend::window:
#ifdef CROSSROADS_HAVE_WINDOW
      return crossroads::RunWindow(options);
#else
      std::fprintf(stderr, "crossroads: this build has no window; use --text or --headless\n");
      return 1;
#endif
    case Frontend::automatic:
      break;
  }
  return 1;
}
