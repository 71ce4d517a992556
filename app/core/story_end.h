// The end of the story, as every frontend tells it: whether a save is complete, how each of
// the four characters turned out (its verdict from the saved tallies, the authored line for
// that verdict) and the new story that starts again from the first level. The words are
// content (content/ending.json, an `EndingWords` component); the shell's ending screen and
// text mode both read them through this model, and only StartNewStory writes the save.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"

namespace engine {
class ContentLoader;
class Prefs;
template <class T>
class Schema;
}  // namespace engine

namespace crossroads {

inline constexpr const char* kEndingWordsFile = "ending.json";

// The ending's words. Authored.
class EndingWords : public engine::Component {
 public:
  struct Character {
    std::string name;  // "Character 1", as the gallery's card says
    std::string good;  // how the character turned out when its verdict is good
    std::string bad;   // and when it is bad
    static void Describe(engine::Schema<Character>& schema);
  };
  std::string heading;   // over the characters
  std::string goodWord;  // the verdicts, as shown beside each name
  std::string badWord;
  std::string newStoryQuestion;  // asked before the characters are reset
  std::string levelsGood;  // "{n} of 5 levels good", {n} the number; empty: not said
  std::vector<Character> characters;  // one per character of the story, in order

  static void Describe(engine::Schema<EndingWords>& schema);
};

// Registers EndingWords with the content loader (harmless twice).
void RegisterStoryEndComponents();

// Why `words` (read from `file`) cannot tell the ending: one line naming the file, the object
// and the field, or nothing when every character has a name and both lines.
std::optional<std::string> CheckEndingWords(const EndingWords& words, const std::string& file);

// A copy of the ending's words, read from the content folder's ending.json and checked;
// nullopt with `error` set on bad content.
struct EndingText {
  std::string heading, goodWord, badWord, newStoryQuestion, levelsGood;
  std::vector<EndingWords::Character> characters;
};
std::optional<EndingText> LoadEndingText(const std::filesystem::path& contentDir, std::string& error);
EndingText TextOf(const EndingWords& words);

// How one character turned out.
struct CharacterEnding {
  int character = 0;
  std::string name;
  bool good = false;  // its tally is above 0, as the gallery shows it
  int goodLevels = -1;  // how many of its five levels were good; -1 when the record does not tell
  std::string verdict;  // the verdict's word
  std::string levels;   // how many were good, in words ("" when not known)
  std::string line;     // the authored line for that verdict
};

// True once the story's last level is booked: the last character's gallery has shown, and a
// relaunch would only replay that level.
bool StoryComplete(const engine::Prefs& prefs);

// Every character's ending, in order, from the saved tallies and records.
std::vector<CharacterEnding> SummarizeStory(const engine::Prefs& prefs, const EndingText& text);

// Starts the story again from the first level: every progress key the store holds, and those
// of the story's characters and upgrade slots, become 0 in one write of the store, so the
// reset reaches the disk whole or not at all; the settings and keys that are not the game's
// stay as they are. Returns why the write failed ("" when it is saved); the previous file is
// then kept as it was.
std::string StartNewStory(engine::Prefs& prefs);

}  // namespace crossroads
