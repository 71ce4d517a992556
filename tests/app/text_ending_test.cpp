// Text mode at the end of the story: the last level's gallery leads to every character's
// ending and "1) Play again  2) Quit" instead of a stall; a relaunch of a complete story offers
// the same; playing again asks first, then resets the progress (the settings and foreign keys
// kept) and plays the first level; the end of input quits with 0.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>  // getpid

#include <gtest/gtest.h>

#include "app/core/options.h"
#include "app/core/story_end.h"
#include "app/core/text_mode.h"
#include "engine/prefs.h"

namespace crossroads {
namespace {

namespace fs = std::filesystem;

// The last character's fifth level: its four earlier levels good, good, bad, bad (tally 0),
// the three characters before it finished good, bad and good.
constexpr const char* kLastLevel = R"({"level": 19, "chGood0": 5, "chBooked0": 1023, "chGood1": -3, "chBooked1": 63,
  "chGood2": 1, "chBooked2": 255, "chGood3": 0, "chBooked3": 111, "upg0": 1, "upg1": 1, "upg2": 0, "upg3": 0,
  "musicVolume": 40, "volume": 0.5})";
// The same story once that level was played good: complete.
constexpr const char* kComplete = R"({"level": 19, "chGood0": 5, "chBooked0": 1023, "chGood1": -3, "chBooked1": 63,
  "chGood2": 1, "chBooked2": 255, "chGood3": 1, "chBooked3": 639, "upg0": 1, "upg1": 1, "upg2": 0, "upg3": 0,
  "musicVolume": 40, "volume": 0.5})";

struct TextRun {
  int code = 0;
  std::string text;
  fs::path save;
};

TextRun Play(const std::string& name, const char* save, const std::string& input) {
  Options options;
  options.frontend = Frontend::text;
  options.contentDir = CROSSROADS_CONTENT_DIR;
  options.saveDir = fs::path(::testing::TempDir()) / ("crossroads-text-ending-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(options.saveDir);
  fs::create_directories(options.saveDir);
  std::ofstream(options.saveDir / "prefs.json") << save;
  std::istringstream in(input);
  std::ostringstream out;
  TextRun run;
  run.code = RunTextMode(options, in, out, {.fast = true});
  run.text = out.str();
  run.save = options.saveDir / "prefs.json";
  return run;
}

// Every character's ending as the content words it, for the verdicts of kComplete.
std::string ExpectedEndings() {
  std::string error;
  const auto words = LoadEndingText(CROSSROADS_CONTENT_DIR, error);
  EXPECT_TRUE(words) << error;
  if (!words) return {};
  const fs::path dir = fs::path(::testing::TempDir()) / ("crossroads-text-ending-words-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "prefs.json") << kComplete;
  std::string lines;
  for (const CharacterEnding& e : SummarizeStory(engine::FilePrefs(dir / "prefs.json"), *words)) {
    lines += e.name + ": " + e.verdict + " (" + e.levels + ")\n";
  }
  return lines;
}

TEST(TextEnding, TheLastGalleryLeadsToTheEndingsAndQuitsCleanly) {
  const TextRun run = Play("first", kLastLevel, "1\n1\n1\n2\n");
  EXPECT_EQ(run.code, 0) << run.text;
  EXPECT_EQ(run.text.find("stopped moving"), std::string::npos);
  const auto complete = run.text.find("the story is complete.");
  const auto heading = run.text.find("=== HOW THEY TURNED OUT ===");
  ASSERT_NE(complete, std::string::npos) << run.text;
  ASSERT_NE(heading, std::string::npos) << run.text;
  EXPECT_LT(complete, heading);
  // The verdicts and counts, the bad second character's line among the good ones'.
  EXPECT_NE(run.text.find("  Character 1: GOOD (5 of 5 days were good)\n"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("  Character 2: BAD (1 of 5 days were good)\n    She learned to step over the papers"),
            std::string::npos)
      << run.text;
  EXPECT_NE(run.text.find("  Character 4: GOOD (3 of 5 days were good)\n"), std::string::npos);
  EXPECT_NE(run.text.find("  1) Play again  2) Quit\n"), std::string::npos);
  EXPECT_NE(run.text.find("Bye. Your story is complete"), std::string::npos);
  EXPECT_TRUE(StoryComplete(engine::FilePrefs(run.save)));
}

TEST(TextEnding, ARelaunchOfACompleteStoryOffersTheEndingAndTheEndOfInputQuits) {
  const std::string expected = ExpectedEndings();
  for (const std::string input : {"", "2\n", "3\n1\nmaybe\nn\n"}) {
    const TextRun run = Play("relaunch", kComplete, input);
    EXPECT_EQ(run.code, 0) << input;
    // No level is played again.
    EXPECT_EQ(run.text.find("=== LEVEL"), std::string::npos) << run.text;
    std::string shown;
    for (std::size_t at = run.text.find("  Character "); at != std::string::npos; at = run.text.find("  Character ", at + 1)) {
      shown += run.text.substr(at + 2, run.text.find('\n', at) - at - 1);
    }
    EXPECT_EQ(shown, expected) << run.text;
    const engine::FilePrefs save(run.save);
    EXPECT_TRUE(StoryComplete(save)) << input;
    EXPECT_EQ(save.GetInt("chGood1"), -3);
  }
  const TextRun refused = Play("refused", kComplete, "3\n1\nmaybe\nn\n");
  EXPECT_NE(refused.text.find("Type 1 to play again or 2 to quit."), std::string::npos) << refused.text;
  EXPECT_NE(refused.text.find("Type y to start again from the first level, or n to keep your story."),
            std::string::npos);
}

TEST(TextEnding, PlayingAgainResetsTheStoryAndPlaysTheFirstLevel) {
  // Yes, then the first level's first answer; then input ends.
  const TextRun run = Play("again", kComplete, "1\ny\n1\n");
  EXPECT_EQ(run.code, 0) << run.text;
  const auto asked = run.text.find("Start a new story? Your characters will be reset. (y or n): ");
  const auto level1 = run.text.find("=== LEVEL 1 ===");
  ASSERT_NE(asked, std::string::npos) << run.text;
  ASSERT_NE(level1, std::string::npos) << run.text;
  EXPECT_LT(asked, level1);
  EXPECT_NE(run.text.find("  1) Share your sandwich\n"), std::string::npos);
  EXPECT_NE(run.text.find("Bye. Your progress is saved: LEVEL 1 is next."), std::string::npos);
  const engine::FilePrefs save(run.save);
  for (const char* key : {"level", "chGood0", "chGood1", "chBooked3", "upg0"}) EXPECT_EQ(save.GetInt(key), 0) << key;
  EXPECT_EQ(save.GetInt("musicVolume"), 40);
  EXPECT_EQ(save.kept().at("volume"), "0.5");
}

}  // namespace
}  // namespace crossroads
