// The ending screen in a window: it follows the last character's gallery by itself, with a
// card per character saying its saved verdict in the content's words and showing its figure;
// the title of a complete story leads to it; "Title" goes back; "Play again" asks first (a tap
// beside the question reaches nothing under it), then resets the progress and plays the first
// level; a reset that cannot be saved stays on the screen, says why and keeps the old file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>  // getpid

#include <nlohmann/json.hpp>

#include "app/core/story_end.h"
#include "game/saved_progress.h"
#include "app/shell/ending.h"
#include "app/shell/shell.h"
#include "app/window/window_loop.h"
#include "engine/prefs.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "support/file_size_limit.h"
#include "support/window_open.h"
#include "support/scratch.h"

namespace crossroads {
namespace {

using test_support::ReadFile;

namespace fs = std::filesystem;

// The last character's fifth level, its first four levels good, good, bad, bad; the three
// characters before it good, bad and good.
constexpr const char* kLastLevel = R"({"level": 19, "chGood0": 5, "chBooked0": 1023, "chGood1": -3, "chBooked1": 63,
  "chGood2": 1, "chBooked2": 255, "chGood3": 0, "chBooked3": 111, "upg0": 1, "upg1": 1, "upg2": 0, "upg3": 0})";
// A complete story (the last level played bad), with settings and members that are not the game's.
constexpr const char* kComplete = R"({"level": 19, "chGood0": 5, "chBooked0": 1023, "chGood1": -3, "chBooked1": 63,
  "chGood2": 1, "chBooked2": 255, "chGood3": -1, "chBooked3": 127, "upg0": 1, "upg1": 1, "upg2": 0, "upg3": 0,
  "sfxOn": 0, "musicVolume": 40, "volume": 0.5, "nickname": "Ana"})";

fs::path SaveIn(const std::string& name, const char* save) {
  const fs::path dir = fs::temp_directory_path() / ("crossroads-ending-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "prefs.json") << save;
  return dir;
}


// Fixed frames, and the title screen when asked (a relaunch of a complete story).
WindowSettings Stepped(bool title) {
  WindowSettings settings;
  settings.fixedFrame = true;
  settings.title = title;
  return settings;
}

engine::SceneObject* Widget(Shell& shell, const std::string& path) {
  engine::SceneObject* root = shell.menus().FindRoot("Shell");
  engine::SceneObject* widget = root ? root->Find("Screens/Ending/" + path) : nullptr;
  EXPECT_NE(widget, nullptr) << path;
  return widget;
}

void TapOn(Shell& shell, const std::string& path) {
  if (engine::SceneObject* widget = Widget(shell, path)) shell.Tap(engine::CenterOf(*widget));
}

EndingText Words() {
  std::string error;
  std::optional<EndingText> words = LoadEndingText(CROSSROADS_CONTENT_DIR, error);
  EXPECT_TRUE(words) << error;
  return words.value_or(EndingText{});
}

// Each card says what the save says of its character, in the content's words, and shows it.
void ExpectCards(Shell& shell, const bool (&good)[4]) {
  const EndingText words = Words();
  ASSERT_EQ(words.characters.size(), 4u);
  const EndingScreen& ending = shell.ending();
  ASSERT_EQ(ending.cards.size(), 4u);
  EXPECT_EQ(ending.heading->text, words.heading);
  for (int c = 0; c < 4; ++c) {
    const EndingScreen::Card& card = ending.cards[static_cast<std::size_t>(c)];
    const EndingWords::Character& said = words.characters[static_cast<std::size_t>(c)];
    EXPECT_EQ(card.name->text, said.name);
    EXPECT_EQ(card.verdict->text, good[c] ? words.goodWord : words.badWord) << c;
    EXPECT_EQ(card.line->text, good[c] ? said.good : said.bad) << c;
    EXPECT_EQ(card.badge->color, good[c] ? ending.goodColor : ending.badColor) << c;
    ASSERT_TRUE(card.figure && card.figure->figure) << c;
    EXPECT_FALSE(card.figure->shown.empty()) << c;
  }
}

TEST(ShellEnding, FollowsTheLastGalleryWithEveryCharactersVerdict) {
  const fs::path save = SaveIn("after-gallery", kLastLevel);
  OPEN_OR_SKIP(loop, save, Stepped(false), {0, 0, 0})
  Shell& shell = loop->shell();
  engine::World& world = loop->session().world();
  double galleryEnd = -1.0;
  world.trace().AddListener([&galleryEnd](const nlohmann::json& r) {
    if (r.value("type", "") == "gallery" && r.value("op", "") == "end") galleryEnd = r.value("real", 0.0);
  });
  for (int i = 0; i < 6000 && shell.screen() == Shell::Screen::playing; ++i) ASSERT_TRUE(loop->Frame(false));
  ASSERT_EQ(shell.screen(), Shell::Screen::ending);
  ASSERT_GE(galleryEnd, 0.0);
  // The gallery's last word stays a while on screen first.
  EXPECT_GE(world.clock().realTime(), galleryEnd + shell.ending().afterGallerySeconds - 1e-6);
  EXPECT_LT(world.clock().realTime(), galleryEnd + shell.ending().afterGallerySeconds + 0.1);
  // The last level played good: character 4 ends good.
  ExpectCards(shell, {true, false, true, true});
  EXPECT_EQ(shell.ending().cards[0].levels->text, "5 of 5 days were good");
  EXPECT_EQ(shell.ending().cards[3].levels->text, "3 of 5 days were good");
  EXPECT_FALSE(shell.ending().asking());
  // The game is left as it ended: no frame of it runs behind the ending.
  const std::uint64_t frame = world.clock().frame();
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(loop->Frame(i == 0));
  EXPECT_EQ(world.clock().frame(), frame);
  EXPECT_EQ(shell.screen(), Shell::Screen::ending);
  loop.reset();
  fs::remove_all(save);
}

TEST(ShellEnding, TheTitleOfACompleteStoryLeadsToItAndPlayAgainStartsANewStory) {
  const fs::path save = SaveIn("complete", kComplete);
  const std::string before = ReadFile(save / "prefs.json");
  OPEN_OR_SKIP(loop, save, Stepped(true))
  Shell& shell = loop->shell();
  ASSERT_EQ(shell.screen(), Shell::Screen::title);
  EXPECT_EQ(shell.PlayLabel(), shell.ending().playLabel);
  ASSERT_TRUE(loop->Frame());

  shell.Play();
  ASSERT_EQ(shell.screen(), Shell::Screen::ending);
  ExpectCards(shell, {true, false, true, false});
  ASSERT_TRUE(loop->Frame());
  TapOn(shell, "Title");
  ASSERT_EQ(shell.screen(), Shell::Screen::title);
  shell.Play();
  ASSERT_EQ(shell.screen(), Shell::Screen::ending);

  // Asked first; the question covers the buttons under it, and No (or Back) leaves all as it was.
  TapOn(shell, "PlayAgain");
  ASSERT_TRUE(shell.ending().asking());
  TapOn(shell, "Title");
  EXPECT_EQ(shell.screen(), Shell::Screen::ending);
  EXPECT_TRUE(shell.ending().asking());
  TapOn(shell, "Confirm/Panel/No");
  EXPECT_FALSE(shell.ending().asking());
  TapOn(shell, "PlayAgain");
  shell.Back();
  EXPECT_FALSE(shell.ending().asking());
  EXPECT_EQ(shell.screen(), Shell::Screen::ending);
  EXPECT_EQ(ReadFile(save / "prefs.json"), before);

  TapOn(shell, "PlayAgain");
  TapOn(shell, "Confirm/Panel/Yes");
  ASSERT_EQ(shell.screen(), Shell::Screen::playing);
  ASSERT_NE(Game::Instance, nullptr);
  EXPECT_EQ(Game::Instance->level(), 0);
  EXPECT_EQ(loop->session().world().clock().frame(), 0u) << "a fresh session";
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(loop->Frame(i == 9));
  EXPECT_EQ(shell.screen(), Shell::Screen::playing);
  loop.reset();

  const engine::FilePrefs reread(save / "prefs.json");
  for (const auto& [key, value] : reread.values()) {
    if (saved::IsProgressKey(key)) {
      EXPECT_EQ(value, 0) << key;
    }
  }
  EXPECT_FALSE(StoryComplete(reread));
  EXPECT_TRUE(reread.HasKey("sfxOn"));
  EXPECT_EQ(reread.GetInt("musicVolume"), 40);
  EXPECT_EQ(reread.kept().at("volume"), "0.5");
  EXPECT_EQ(reread.kept().at("nickname"), "\"Ana\"");
  fs::remove_all(save);
}

TEST(ShellEnding, ANewStoryThatCannotBeSavedStaysAndSaysWhy) {
  const fs::path save = SaveIn("reset-fails", kComplete);
  const std::string before = ReadFile(save / "prefs.json");
  OPEN_OR_SKIP(loop, save, Stepped(true))
  Shell& shell = loop->shell();
  shell.Play();
  ASSERT_EQ(shell.screen(), Shell::Screen::ending);
  TapOn(shell, "PlayAgain");
  testing::internal::CaptureStderr();
  {
    const test_support::FileSizeLimit full(0);  // the disk is full
    TapOn(shell, "Confirm/Panel/Yes");
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(shell.screen(), Shell::Screen::ending);
  EXPECT_TRUE(shell.ending().asking());
  const std::string& problem = shell.ending().problem->text;
  EXPECT_TRUE(problem.starts_with(shell.ending().resetFailed + " cannot write " + (save / "prefs.json").string()))
      << problem;
  EXPECT_EQ(ReadFile(save / "prefs.json"), before);
  ASSERT_TRUE(loop->Frame());
  // Nothing changed: the title still leads to the ending of the same story.
  TapOn(shell, "Confirm/Panel/No");
  TapOn(shell, "Title");
  ASSERT_EQ(shell.screen(), Shell::Screen::title);
  EXPECT_EQ(shell.PlayLabel(), shell.ending().playLabel);
  loop.reset();
  fs::remove_all(save);
}

}  // namespace
}  // namespace crossroads
