// The end of the story: when a save is complete, each character's ending from its saved
// verdict, the new story's reset in one write that keeps the settings and the keys that are
// not the game's (and keeps the old file when it fails), and the ending's words refused with
// a message naming the file, the object and the field.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>  // getpid

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/story_end.h"
#include "game/saved_progress.h"
#include "engine/prefs.h"
#include "support/file_size_limit.h"
#include "support/scratch.h"

namespace crossroads {
namespace {

using test_support::ReadFile;

namespace fs = std::filesystem;

fs::path FreshDir(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("crossroads-story-end-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}


// A story told to its end: character 1 good in every level, character 2 good in one, 3 in
// three, 4 in three (its last level booked, so the story is complete); the last character's
// upgrade slots; the settings; and members that are not the game's.
constexpr const char* kCompleteSave = R"({
  "level": 19,
  "chGood0": 5, "chBooked0": 1023,
  "chGood1": -3, "chBooked1": 63,
  "chGood2": 1, "chBooked2": 255,
  "chGood3": 1, "chBooked3": 127,
  "upg0": 1, "upg1": 1, "upg2": 0, "upg3": 0,
  "sfxOn": 0, "musicVolume": 40,
  "volume": 0.5, "nickname": "Ana", "chGood07": 3, "chGood12": 2, "upg": 1
})";

// Counts the store's writes to its file.
class CountingPrefs : public engine::FilePrefs {
 public:
  using FilePrefs::FilePrefs;
  int writes = 0;

 protected:
  void Persist() override {
    ++writes;
    FilePrefs::Persist();
  }
};

std::optional<EndingText> ContentEnding() {
  std::string error;
  std::optional<EndingText> text = LoadEndingText(CROSSROADS_CONTENT_DIR, error);
  EXPECT_TRUE(text) << error;
  return text;
}

TEST(StoryEnd, ASaveIsCompleteOnceTheLastLevelIsBooked) {
  struct Case {
    const char* save;
    bool complete;
  };
  const Case cases[] = {
      {"{}", false},
      {R"({"level": 19, "chBooked3": 15})", false},   // the last level not played yet
      {R"({"level": 19, "chBooked3": 16})", true},    // booked: the last gallery has shown
      {R"({"level": 25, "chBooked3": 31})", true},    // a level beyond the story plays the last
      {R"({"level": 18, "chBooked3": 16})", false},   // not at the last level
      {R"({"level": 19, "chBooked2": 16})", false},   // another character's fifth level
  };
  for (const Case& c : cases) {
    const fs::path dir = FreshDir("complete");
    std::ofstream(dir / "prefs.json") << c.save;
    EXPECT_EQ(StoryComplete(engine::FilePrefs(dir / "prefs.json")), c.complete) << c.save;
  }
}

TEST(StoryEnd, EachCharacterEndsAsItsSavedVerdictSays) {
  const auto text = ContentEnding();
  ASSERT_TRUE(text);
  ASSERT_EQ(text->characters.size(), 4u);
  const fs::path dir = FreshDir("summary");
  // Character 3 has a tally of 0 (bad) and only four levels booked: how many were good is
  // then not said.
  std::ofstream(dir / "prefs.json") << R"({"chGood0": 5, "chBooked0": 1023, "chGood1": -3, "chBooked1": 63,
                                          "chGood2": 0, "chBooked2": 15, "chGood3": 1, "chBooked3": 127})";
  const engine::FilePrefs prefs(dir / "prefs.json");
  const std::vector<CharacterEnding> endings = SummarizeStory(prefs, *text);
  ASSERT_EQ(endings.size(), 4u);
  const bool good[] = {true, false, false, true};
  const int goodLevels[] = {5, 1, -1, 3};
  for (int c = 0; c < 4; ++c) {
    const CharacterEnding& e = endings[static_cast<std::size_t>(c)];
    const EndingWords::Character& words = text->characters[static_cast<std::size_t>(c)];
    EXPECT_EQ(e.character, c);
    EXPECT_EQ(e.name, words.name);
    EXPECT_EQ(e.good, good[c]) << c;
    EXPECT_EQ(e.line, good[c] ? words.good : words.bad) << c;
    EXPECT_EQ(e.verdict, good[c] ? text->goodWord : text->badWord) << c;
    EXPECT_EQ(e.goodLevels, goodLevels[c]) << c;
  }
  EXPECT_EQ(endings[0].levels, "5 of 5 days were good");
  EXPECT_EQ(endings[2].levels, "");
  // Bad lines differ from good ones: the verdict changes what is said.
  for (const auto& words : text->characters) EXPECT_NE(words.good, words.bad);
}

TEST(StoryEnd, ANewStoryResetsTheProgressInOneWriteAndKeepsEverythingElse) {
  const fs::path dir = FreshDir("reset");
  std::ofstream(dir / "prefs.json") << kCompleteSave;
  CountingPrefs prefs(dir / "prefs.json");
  ASSERT_TRUE(StoryComplete(prefs));

  EXPECT_EQ(StartNewStory(prefs), "");
  EXPECT_EQ(prefs.writes, 1);
  EXPECT_FALSE(StoryComplete(prefs));

  const engine::FilePrefs reread(dir / "prefs.json");
  for (const auto& [key, value] : reread.values()) {
    if (saved::IsProgressKey(key)) {
      EXPECT_EQ(value, 0) << key;
    }
  }
  for (const char* key : {"level", "chGood0", "chBooked3", "upg1", "chGood12"}) EXPECT_EQ(reread.GetInt(key), 0) << key;
  // The settings, and what is not the game's (a float, a text, keys only shaped like the
  // game's), as they were written.
  EXPECT_EQ(reread.GetInt("sfxOn"), 0);
  EXPECT_TRUE(reread.HasKey("sfxOn"));
  EXPECT_EQ(reread.GetInt("musicVolume"), 40);
  EXPECT_EQ(reread.kept().at("volume"), "0.5");
  EXPECT_EQ(reread.kept().at("nickname"), "\"Ana\"");
  EXPECT_EQ(reread.GetInt("chGood07"), 3);
  EXPECT_EQ(reread.GetInt("upg"), 1);
}

TEST(StoryEnd, ANewStoryThatCannotBeSavedKeepsTheOldFileAndSaysWhy) {
  const fs::path dir = FreshDir("reset-fails");
  std::ofstream(dir / "prefs.json") << kCompleteSave;
  const std::string before = ReadFile(dir / "prefs.json");
  engine::FilePrefs prefs(dir / "prefs.json");

  testing::internal::CaptureStderr();
  std::string problem;
  {
    const test_support::FileSizeLimit full(0);  // the disk is full
    problem = StartNewStory(prefs);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(problem, "cannot write " + (dir / "prefs.json").string() + ": File too large");
  EXPECT_EQ(ReadFile(dir / "prefs.json"), before);
  EXPECT_TRUE(StoryComplete(engine::FilePrefs(dir / "prefs.json")));
}

TEST(StoryEnd, BadEndingWordsAreRefusedNamingTheField) {
  struct Case {
    const char* name;
    void (*change)(nlohmann::json& words);
    std::string message;
  };
  const std::string where = "content: ending.json: Ending: EndingWords: ";
  const Case cases[] = {
      {"ThreeCharacters", [](nlohmann::json& w) { w["characters"].erase(3); },
       where + "`characters`: 3 entries; the story has 4 characters"},
      {"NoBadLine", [](nlohmann::json& w) { w["characters"][2]["bad"] = ""; },
       where + "`characters[2].bad` is empty (the ending says it)"},
      {"NoQuestion", [](nlohmann::json& w) { w.erase("newStoryQuestion"); },
       where + "`newStoryQuestion` is empty (the ending says it)"},
      {"NotAText", [](nlohmann::json& w) { w["characters"][0]["good"] = 3; },
       "ending.json: Ending: `characters[0].good`: expected a text, got 3"},
  };
  for (const Case& c : cases) {
    const fs::path content = FreshDir(std::string("words-") + c.name);
    std::ofstream(content / "ending.json") << [&] {
      nlohmann::json file = nlohmann::json::parse(std::ifstream(fs::path(CROSSROADS_CONTENT_DIR) / "ending.json"));
      c.change(file["components"][0]);
      return file.dump();
    }();
    std::string error;
    EXPECT_FALSE(LoadEndingText(content, error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

}  // namespace
}  // namespace crossroads
