// The soak: the real content played level after level by a restless player (random answers,
// stray taps before the answers appear, twice in a frame, on hidden buttons, during fades),
// every frame and every level checked by StoryCheck with no error logged; then the same game
// killed at random frames and started again from its save folder, which must always read back
// and go on from the level it holds.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/runner.h"
#include "game/game.h"
#include "game/saved_progress.h"
#include "support/story_play.h"

namespace {

namespace fs = std::filesystem;
using story_test::ScratchDir;
using story_test::StoryPlay;

constexpr std::uint32_t kSeeds[] = {3, 17, 2024};
// The sanitizer build runs some twenty times slower (and a launch costs it about two seconds):
// it plays fewer levels, so that the soak stays within a minute there too.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLevels = 3;
constexpr int kKillLevels = 2;
constexpr std::size_t kKillSeeds = 2;
#else
constexpr int kLevels = 20;  // the whole story: four characters of five levels
constexpr int kKillLevels = 10;
constexpr std::size_t kKillSeeds = std::size(kSeeds);
#endif
// The frames a level may take before it counts as stuck (the runner's limit).
constexpr int kLevelFrames = static_cast<int>(crossroads::kLevelTimeLimit * 60.0);

TEST(Soak, RestlessPlayerThroughTheStory) {
  for (const std::uint32_t seed : kSeeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const ScratchDir save("soak_" + std::to_string(seed));
    StoryPlay play({save.path, CROSSROADS_CONTENT_DIR, {}, seed, seed + 1000});
    ASSERT_TRUE(play.ok()) << play.Problem();

    int levelStartFrame = 0;
    int level = play.check().levelsChecked();
    while (play.check().levelsChecked() < kLevels && !play.storyComplete) {
      ASSERT_TRUE(play.Frame()) << play.Problem() << " (frame " << play.frames << ")";
      if (play.check().levelsChecked() != level) {
        level = play.check().levelsChecked();
        levelStartFrame = play.frames;
      }
      ASSERT_LT(play.frames - levelStartFrame, kLevelFrames) << "level " << play.check().level() + 1 << " never ended";
    }
    play.check().Stop();
    EXPECT_TRUE(play.check().ok()) << play.check().fault();
    if (kLevels >= 20) {
      // The last level ends in the fourth character's gallery, with no reload after it.
      EXPECT_TRUE(play.storyComplete);
      EXPECT_EQ(play.check().levelsChecked(), 19);
    } else {
      EXPECT_EQ(play.check().levelsChecked(), kLevels);
    }
    EXPECT_GT(play.player().strayTapsMade(), 10 * std::min(kLevels, 19));
    EXPECT_TRUE(play.warnings.empty()) << play.warnings.front();
  }
}

// The saved level, read as a launch reads it; fails the test when the file does not read back.
int SavedLevel(const fs::path& saveDir) {
  const fs::path file = saveDir / "prefs.json";
  for (const auto& entry : fs::directory_iterator(saveDir)) {
    EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << entry.path();
  }
  if (!fs::exists(file)) return 0;
  nlohmann::json saved;
  std::ifstream in(file);
  try {
    saved = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << file << " does not read back: " << e.what();
    return -1;
  }
  EXPECT_TRUE(saved.is_object()) << saved.dump();
  for (const auto& [key, value] : saved.items()) EXPECT_TRUE(value.is_number_integer()) << key << " = " << value.dump();
  // However the kills fell, each booked level counts once: a character's tally is the sum of
  // its booked levels' verdicts (the save started empty), so it stays within [-5, 5].
  for (int c = 0; c < crossroads::saved::kCharacters; ++c) {
    const int record = saved.value(crossroads::saved::BookedKey(c), 0);
    int sum = 0;
    for (int l = 0; l < crossroads::saved::kLevelsPerCharacter; ++l) {
      if (record & crossroads::saved::BookedBit(l)) sum += (record & crossroads::saved::GoodBit(l)) ? 1 : -1;
    }
    EXPECT_EQ(saved.value(crossroads::saved::VerdictKey(c), 0), sum) << "character " << c << ", record " << record;
  }
  return saved.value("level", 0);
}

TEST(Soak, KilledAtRandomFramesAndRestartedFromTheSave) {
  for (std::size_t s = 0; s < kKillSeeds; ++s) {
    const std::uint32_t seed = kSeeds[s];
    SCOPED_TRACE("seed " + std::to_string(seed));
    const ScratchDir save("kill_" + std::to_string(seed));
    std::mt19937 random(seed);
    auto uniform = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };

    int saved = 0;
    int launches = 0;
    while (saved < kKillLevels && launches < 8 * kKillLevels) {
      ++launches;
      StoryPlay play({save.path, CROSSROADS_CONTENT_DIR, {}, random(), random()});
      ASSERT_TRUE(play.ok()) << play.Problem();
      ASSERT_NE(crossroads::Game::Instance, nullptr);
      ASSERT_EQ(crossroads::Game::Instance->level(), saved) << "launch " << launches << " did not go on from the save";
      EXPECT_TRUE(play.warnings.empty()) << play.warnings.front();

      // Where the kill lands: any frame of about a level and a half; just after the n-th write
      // of the save (between the verdict, the upgrade and the level); or just after the reload.
      const int kind = uniform(0, 2);
      const int atFrame = uniform(1, 5400);
      const int afterWrites = uniform(1, 3);
      const int extra = uniform(0, 2);
      int killAt = kind == 0 ? atFrame : -1;
      while (play.frames != killAt && !play.storyComplete) {
        ASSERT_TRUE(play.Frame()) << play.Problem() << " (launch " << launches << ", frame " << play.frames << ")";
        ASSERT_LT(play.frames, kLevelFrames) << "level " << play.check().level() + 1 << " never ended";
        if (killAt < 0 && ((kind == 1 && play.writes >= afterWrites) || (kind == 2 && play.check().levelsChecked() > 0))) {
          killAt = play.frames + extra;
          if (extra == 0) break;
        }
      }
      play.check().Stop();
      EXPECT_TRUE(play.check().ok()) << play.check().fault();
      if (play.storyComplete) break;
      const int before = saved;
      saved = SavedLevel(save.path);
      ASSERT_GE(saved, before) << "the save went back";
    }  // the session goes here, mid-play
    EXPECT_GE(saved, kKillLevels) << "after " << launches << " launches";
  }
}

}  // namespace
