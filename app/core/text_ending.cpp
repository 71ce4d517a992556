// Text mode's end of the story.
#include "app/core/text_ending.h"

#include <istream>
#include <ostream>
#include <string>

#include "engine/prefs.h"

namespace crossroads {
namespace {

// Also drops the "\r" that getline leaves on input with Windows line ends: " 1\r" becomes "1".
// Blank input returns early, because substr would throw on a start of npos.
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// `text` in lines of at most `width` characters, each after `indent`.
void PrintWrapped(std::ostream& out, const std::string& text, const std::string& indent, std::size_t width) {
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // Two spaces in a row give an empty word, which is skipped, so words are joined by single
    // spaces.
    if (word.empty()) continue;
    // The 1 is the joining space. The indent is not counted in `width`, and a word longer than
    // `width` is not split but gets a line to itself.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out << indent << line << '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out << indent << line << '\n';
}

void PrintEndings(std::ostream& out, const engine::Prefs& prefs, const EndingText& text) {
  out << "\n  === " << text.heading << " ===\n";
  for (const CharacterEnding& ending : SummarizeStory(prefs, text)) {
    out << "  " << ending.name << ": " << ending.verdict;
    // Empty when the save does not tell the count or content leaves `levelsGood` empty; the
    // brackets go with it.
    if (!ending.levels.empty()) out << " (" << ending.levels << ")";
    out << '\n';
    // 4 columns of indent and 86 of text make lines of at most 90.
    PrintWrapped(out, ending.line, "    ", 86);
  }
}

// True for y; false for n, and at the end of input with `ended` set.
bool Confirm(std::istream& in, std::ostream& out, const std::string& question, bool& ended) {
  for (;;) {
    out << question << " (y or n): " << std::flush;
    std::string line;
    if (!std::getline(in, line)) {
      ended = true;
      return false;
    }
    line = Trimmed(line);
    if (line == "y" || line == "Y" || line == "yes") return true;
    if (line == "n" || line == "N" || line == "no") return false;
    out << "Type y to start again from the first level, or n to keep your story.\n";
  }
}

}  // namespace

// The endings are printed once; a wrong answer, a "no" or a failed save comes back to the menu
// only.
EndingChoice AskAtTheEnd(std::istream& in, std::ostream& out, engine::Prefs& prefs, const EndingText& text) {
  PrintEndings(out, prefs, text);
  for (;;) {
    out << "\n  1) Play again  2) Quit\n";
    out << "Your choice (1 or 2): " << std::flush;
    std::string line;
    if (!std::getline(in, line)) return EndingChoice::quit;
    line = Trimmed(line);
    if (line == "2") return EndingChoice::quit;
    if (line != "1") {
      out << "Type 1 to play again or 2 to quit.\n";
      continue;
    }
    bool ended = false;
    // Confirm returns false both for "no" and at the end of input; `ended` tells them apart.
    // Without it, a closed input would pass through the menu again before quitting.
    if (!Confirm(in, out, text.newStoryQuestion, ended)) {
      if (ended) return EndingChoice::quit;
      continue;
    }
    // RunTextMode opens a new session from the save on `newStory`, so that is returned only once
    // the reset is written.
    const std::string problem = StartNewStory(prefs);
    if (problem.empty()) return EndingChoice::newStory;
    out << "  (The new story could not be saved, so nothing changed: " << problem << ".)\n";
  }
}

}  // namespace crossroads
