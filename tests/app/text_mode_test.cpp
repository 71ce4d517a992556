// Text mode on a scripted stdin: the first level played to its upgrade and on into the second,
// a refused answer, the end of input; a character's fifth level told from its scenes to its
// verdict and the gallery's cards; and the mood gauge.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "app/core/options.h"
#include "app/core/text_mode.h"
#include "engine/prefs.h"
#include "support/level1_content.h"

namespace {

namespace fs = std::filesystem;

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
  EXPECT_NE(text.find("You earned a good upgrade: a fine top hat. Press Enter to take it."), std::string::npos);
  EXPECT_NE(text.find("=== LEVEL 2 ==="), std::string::npos);
  EXPECT_NE(text.find("Bye. Your progress is saved: LEVEL 2 is next."), std::string::npos);
  // What the game saved when it moved on.
  EXPECT_EQ(engine::FilePrefs(options.saveDir / "prefs.json").GetInt("level"), 1);
}

// A save that fails (here a folder stands where the temporary file goes) is told when it
// happens, and the closing line does not promise progress that is not on disk.
TEST(TextMode, SaysPlainlyWhenSavesFailAndNeverClaimsTheProgressIsSaved) {
  crossroads::Options options;
  options.frontend = crossroads::Frontend::text;
  options.contentDir = levels_test::Level1Content("crossroads_text_mode_content");
  options.saveDir = fs::path(::testing::TempDir()) / "crossroads_text_mode_failing_save";
  fs::remove_all(options.saveDir);
  fs::create_directories(options.saveDir / "prefs.json.tmp");

  std::istringstream in("1\n1\n1\n");
  std::ostringstream out;
  testing::internal::CaptureStderr();
  const int code = crossroads::RunTextMode(options, in, out, {.fast = true});
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::string text = out.str();

  EXPECT_EQ(code, 1);
  const std::string problem = "cannot write " + (options.saveDir / "prefs.json").string() + ": File exists";
  EXPECT_NE(text.find("(Your progress is not being saved: " + problem + ". Play goes on;"), std::string::npos) << text;
  EXPECT_NE(text.find("Bye. Your progress is NOT saved: " + problem + "."), std::string::npos) << text;
  EXPECT_EQ(text.find("Your progress is saved"), std::string::npos);
  EXPECT_NE(errors.find("save: cannot write"), std::string::npos) << errors;
  fs::remove_all(options.saveDir);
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
  ASSERT_NE(at("-- Event 1 --\n  A day at the fair."), std::string::npos) << text;
  EXPECT_NE(at("-- Event 3 --\n  At the cafe the waiter brings Eva her change"), std::string::npos);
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
