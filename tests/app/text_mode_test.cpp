// Text mode on a scripted stdin: the first level played to its upgrade and on into the second,
// a refused answer, the end of input; the first level told as a story (each answer's outcome,
// what is held out, pronouns by look, no camera); a character's fifth level told from its
// scenes to its verdict and the gallery's cards; and the mood gauge.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/options.h"
#include "app/core/text_mode.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "support/file_size_limit.h"
#include "support/level1_content.h"

namespace {

namespace fs = std::filesystem;

// The first level (then the event-list level) played on `input` from a fresh save; `change`
// edits the first level's template.
std::string PlayLevel1(const std::string& name, const std::string& input,
                       const std::function<void(nlohmann::json&)>& change = {}) {
  crossroads::Options options;
  options.frontend = crossroads::Frontend::text;
  options.contentDir = levels_test::Level1Content(name, change);
  options.saveDir = fs::path(::testing::TempDir()) / (name + "_save");
  fs::remove_all(options.saveDir);
  std::istringstream in(input);
  std::ostringstream out;
  EXPECT_EQ(crossroads::RunTextMode(options, in, out, {.fast = true}), 0);
  fs::remove_all(options.saveDir);
  return out.str();
}

// The output with its wrapped lines joined, to find a sentence wherever the wrap broke it.
std::string Unwrapped(std::string text) {
  for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

TEST(TextMode, PlaysTheFirstLevelIntoTheSecondAndQuitsAtTheEndOfInput) {
  crossroads::Options options;
  options.frontend = crossroads::Frontend::text;
  options.contentDir = levels_test::Level1Content("crossroads_text_mode_content");
  options.saveDir = fs::path(::testing::TempDir()) / "crossroads_text_mode_save";
  fs::remove_all(options.saveDir);

  // "3" is refused and asked again; the blank line takes the upgrade; then input ends.
  std::istringstream in("1\n3\n2\n1\n\n");
  std::ostringstream out;
  const int code = crossroads::RunTextMode(options, in, out, {.fast = true});
  const std::string text = out.str();

  EXPECT_EQ(code, 0);
  EXPECT_NE(text.find("=== LEVEL 1 ==="), std::string::npos);
  EXPECT_NE(text.find("  1) Share your sandwich\n  2) Give the empty wrapper"), std::string::npos);
  EXPECT_NE(text.find("Hero looks at Grandpa."), std::string::npos);
  EXPECT_NE(text.find("Grandpa is happy."), std::string::npos);
  EXPECT_NE(text.find("Type 1 for \"Call for help\" or 2 for \"Film it for likes\"."), std::string::npos);
  EXPECT_NE(text.find("Mood: bad [----#|-----] good  -0.2"), std::string::npos);  // +0.2, then -0.4
  EXPECT_NE(text.find("Thief trips and falls."), std::string::npos);
  // What the player puts on stands on a line of its own, not after the prompt.
  EXPECT_NE(text.find("You earned a good upgrade: a fine top hat. Press Enter to take it. \n  You put on a fine top hat.\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("=== LEVEL 2 ==="), std::string::npos);
  EXPECT_NE(text.find("Bye. Your progress is saved: LEVEL 2 is next."), std::string::npos);
  // What the game saved when it moved on.
  EXPECT_EQ(engine::FilePrefs(options.saveDir / "prefs.json").GetInt("level"), 1);
}

// A save that fails (here the disk is full) is told when it happens, and the closing line does
// not promise progress that is not on disk.
TEST(TextMode, SaysPlainlyWhenSavesFailAndNeverClaimsTheProgressIsSaved) {
  crossroads::Options options;
  options.frontend = crossroads::Frontend::text;
  options.contentDir = levels_test::Level1Content("crossroads_text_mode_content");
  options.saveDir = fs::path(::testing::TempDir()) / "crossroads_text_mode_failing_save";
  fs::remove_all(options.saveDir);

  std::istringstream in("1\n1\n1\n");
  std::ostringstream out;
  // The log's lines, as stderr (a file gtest captures into) cannot take them on a full disk.
  std::string errors;
  auto old = engine::Log::SetSink([&](engine::LogLevel level, std::string_view tag, std::string_view message) {
    if (level == engine::LogLevel::error) errors += std::string(tag) + ": " + std::string(message) + "\n";
  });
  testing::internal::CaptureStderr();
  int code = -1;
  {
    const test_support::FileSizeLimit full(0);
    code = crossroads::RunTextMode(options, in, out, {.fast = true});
  }
  testing::internal::GetCapturedStderr();
  engine::Log::SetSink(old);
  const std::string text = out.str();

  EXPECT_EQ(code, 1);
  const std::string problem = "cannot write " + (options.saveDir / "prefs.json").string() + ": File too large";
  EXPECT_NE(text.find("(Your progress is not being saved: " + problem + ". Play goes on;"), std::string::npos) << text;
  EXPECT_NE(text.find("Bye. Your progress is NOT saved: " + problem + "."), std::string::npos) << text;
  EXPECT_EQ(text.find("Your progress is saved"), std::string::npos);
  EXPECT_NE(errors.find("save: cannot write"), std::string::npos) << errors;
  fs::remove_all(options.saveDir);
}

// The whole first level on each of two answer paths that together take both answers of every
// event: each event under its title, each answer followed by what it led to (the content's own
// line, and not the other answer's), the two givings of the first event told apart by what is
// held out, and not a word about the camera.
TEST(TextMode, TellsEachAnswersOutcomeAndWhatIsHeldOutButNeverTheCamera) {
  const nlohmann::json level = nlohmann::json::parse(std::ifstream(fs::path(CROSSROADS_CONTENT_DIR) / "levels/level1.json"));
  nlohmann::json narration;
  for (const auto& c : level["components"]) {
    if (c.value("type", "") == "Narration") narration = c;
  }
  ASSERT_EQ(narration["outcomes"].size(), 3u);

  struct Path {
    int answers[3];
    const char* given;     // the first event's giving line
    const char* notGiven;  // the other answer's
  };
  const Path paths[] = {
      {{0, 1, 0}, "Hero holds out a sandwich.", "Hero holds out an empty wrapper."},
      {{1, 0, 1}, "Hero holds out an empty wrapper.", "Hero holds out a sandwich."},
  };
  for (const Path& path : paths) {
    std::string input;
    for (int answer : path.answers) input += std::to_string(answer + 1) + "\n";
    const std::string text = PlayLevel1("crossroads_text_mode_story", input + "\n");
    const std::string flat = Unwrapped(text);
    SCOPED_TRACE(input);
    for (int event = 0; event < 3; ++event) {
      const std::string heading = "-- Event " + std::to_string(event + 1) + ": " +
                                  narration["titles"][event].get<std::string>() + " --";
      EXPECT_NE(text.find(heading), std::string::npos) << heading;
      const auto& outcomes = narration["outcomes"][event];
      const std::string chosen = outcomes[path.answers[event]];
      const std::string other = outcomes[1 - path.answers[event]];
      // Told as soon as the answer is taken, before the mood moves (the prompt's own space, then
      // the joined line's).
      EXPECT_NE(flat.find("Your choice (1 or 2):  " + chosen + " Mood: "), std::string::npos) << chosen << "\n" << text;
      EXPECT_EQ(flat.find(other), std::string::npos) << other;
    }
    EXPECT_NE(text.find(path.given), std::string::npos) << text;
    EXPECT_EQ(text.find(path.notGiven), std::string::npos);
    EXPECT_EQ(text.find("something out"), std::string::npos);
    // The level's end is there too, so the whole level was told.
    ASSERT_NE(text.find("The level is over"), std::string::npos);
    std::string lower = text;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lower.find("camera"), std::string::npos) << text;
    EXPECT_EQ(text.find("Through "), std::string::npos);
    EXPECT_EQ(text.find("(the screen fades)"), std::string::npos);
  }
}

// A character's pronoun follows the figure it is drawn as: its model's look, then the looks
// shown below it, as the renderer layers them (a hidden one counts for nothing).
TEST(TextMode, SaysHisOrHerByTheFiguresLook) {
  using Change = std::function<void(nlohmann::json&)>;
  auto grandpa = [](nlohmann::json& level) -> nlohmann::json& { return levels_test::NodeAt(level, "Stage0/Grandpa"); };
  auto overlay = [grandpa](bool shown) -> Change {
    return [grandpa, shown](nlohmann::json& level) {
      grandpa(level)["children"].push_back(
          {{"name", "Shawl"}, {"active", shown}, {"components", {{{"type", "Look"}, {"figure", "oldWoman"}}}}});
    };
  };
  const std::pair<Change, const char*> cases[] = {
      {{}, "Grandpa hangs his head."},
      {[grandpa](nlohmann::json& level) { grandpa(level)["set"]["Model"]["Look"]["figure"] = "oldWoman"; },
       "Grandpa hangs her head."},
      {overlay(true), "Grandpa hangs her head."},
      {overlay(false), "Grandpa hangs his head."},
  };
  for (const auto& [change, line] : cases) {
    // The wrapper makes him hang his head; the end of input comes in the next event.
    const std::string text = PlayLevel1("crossroads_text_mode_pronoun", "2\n", change);
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("their head"), std::string::npos);
  }
}

// Each event opens with the level's own words for its scene; the end of the level says the
// verdict, and the gallery each finished character's card.
TEST(TextMode, TellsEachSceneTheVerdictAndTheGallery) {
  crossroads::Options options;
  options.frontend = crossroads::Frontend::text;
  options.contentDir = CROSSROADS_CONTENT_DIR;
  options.saveDir = fs::path(::testing::TempDir()) / "crossroads_text_mode_gallery";
  fs::remove_all(options.saveDir);
  fs::create_directories(options.saveDir);
  // The fifth level of the first character, whose four earlier levels were good, bad, good, good.
  engine::FilePrefs prefs(options.saveDir / "prefs.json");
  prefs.SetInt("level", 4);
  prefs.SetInt("chGood0", 2);
  for (const auto& [key, value] : {std::pair{"upg0", 1}, {"upg1", 0}, {"upg2", 1}, {"upg3", 1}}) prefs.SetInt(key, value);

  std::istringstream in("1\n1\n1\n");
  std::ostringstream out;
  ASSERT_EQ(crossroads::RunTextMode(options, in, out, {.fast = true}), 0);
  const std::string text = out.str();
  const auto at = [&](const std::string& line) { return text.find(line); };
  ASSERT_NE(at("-- Event 1: The ice-cream queue --\n  A day at the fair."), std::string::npos) << text;
  EXPECT_NE(at("-- Event 3: The forgotten change --\n  At the cafe the waiter brings Eva her change"), std::string::npos);
  EXPECT_NE(at("The level is over: a good day (mood +1.0)."), std::string::npos);
  EXPECT_NE(at("The gallery of your characters:\n    Character 1: good (4 of 5 levels good), wearing a fine top "
               "hat, a scratchy frayed scarf, a belt with a shining buckle and a sturdy backpack.\n"),
            std::string::npos)
      << text;
  EXPECT_NE(at("Character 2 is ready to play."), std::string::npos);
  EXPECT_LT(at("The level is over"), at("The gallery of your characters"));
}

TEST(TextMode, MoodGaugeFillsFromTheMiddle) {
  const std::pair<float, const char*> cases[] = {
      {-1.0f, "bad [#####|-----] good  -1.0"},
      {-0.2f, "bad [----#|-----] good  -0.2"},
      {0.0f, "bad [-----|-----] good  +0.0"},
      {0.6f, "bad [-----|###--] good  +0.6"},
      {3.0f, "bad [-----|#####] good  +1.0"},
  };
  for (const auto& [value, gauge] : cases) EXPECT_EQ(crossroads::MoodGauge(value), gauge) << value;
}

}  // namespace
