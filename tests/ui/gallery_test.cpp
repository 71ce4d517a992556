// The character gallery after the first and after the fourth character, and its one-tap latch.
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "support/game_world.h"
#include "ui/character_panel.h"
#include "ui/new_character.h"
#include "ui/ui_controller.h"

namespace {

using crossroads::NewCharacter;
using crossroads::UIController;
using game_test::GameWorld;

struct EntryLook {
  bool filled;
  bool good;
  bool printed;  // played "print"
  bool unlocked;
};

struct GalleryCase {
  const char* name;
  std::map<std::string, int> prefs;
  EntryLook entries[4];
  bool storyComplete;
};

float Tilt(const engine::SceneObject& print) {
  const float z = engine::EulerAngles(print.rotation()).z;
  return z > 180.0f ? z - 360.0f : z;
}

TEST(Gallery, FillsFinishedCharactersAndUnlocksTheNext) {
  const GalleryCase cases[] = {
      {"after the first character", {{"level", 4}, {"chGood0", 3}},
       {{true, true, true, false}, {false, false, false, true}, {false, false, false, false}, {false, false, false, false}},
       false},
      {"after the fourth character", {{"level", 19}, {"chGood0", 1}, {"chGood1", -1}, {"chGood3", 5}},  // chGood2 missing
       {{true, true, false, false}, {true, false, false, false}, {true, false, false, false}, {true, true, true, false}},
       true},
  };
  for (const GalleryCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld w(c.prefs);
    w.Step(30);  // time runs
    UIController::Instance->ShowCharacterPanel();
    crossroads::CharacterPanel& panel = *UIController::Instance->characterPanel;
    EXPECT_TRUE(panel.object().activeSelf());
    w.Step(119);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(panel.characters[static_cast<std::size_t>(i)]->btn->activeSelf()) << i;
    w.Step(2);  // 2 s of game time after the gallery opened
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      const EntryLook& want = c.entries[i];
      NewCharacter& entry = *panel.characters[static_cast<std::size_t>(i)];
      EXPECT_EQ(entry.printObj->activeSelf(), want.filled);
      EXPECT_EQ(entry.btn->activeSelf(), want.unlocked);
      if (!want.filled) {
        EXPECT_TRUE(entry.bg->sprite.empty());  // the authored, neutral look
        continue;
      }
      EXPECT_EQ(entry.bg->sprite.path, want.good ? "sprites/card_good.png" : "sprites/card_bad.png");
      EXPECT_EQ(entry.printImg->sprite.path, want.good ? "sprites/print_good.png" : "sprites/print_bad.png");
      EXPECT_NEAR(Tilt(*entry.printObj), want.good ? 10.0f : -10.0f, 1e-3f);
      bool printed = false;
      for (const auto& r : w.Of("anim")) {
        printed |= r["object"] == entry.printObj->Path() && r["op"] == "play" && r["name"] == "print";
      }
      EXPECT_EQ(printed, want.printed);
    }
    EXPECT_EQ(panel.storyComplete->activeSelf(), c.storyComplete);
    EXPECT_TRUE(w.errors.empty());
  }
}

TEST(Gallery, SecondTapOnTheUnlockedEntryDoesNothing) {
  GameWorld w({{"level", 4}});
  w.Step(30);
  UIController::Instance->ShowCharacterPanel();
  w.Step(121);
  NewCharacter& next = *UIController::Instance->characterPanel->characters[1];
  ASSERT_TRUE(next.btn->activeSelf());
  ASSERT_NE(engine::Tap(w.world(), engine::CenterOf(*next.btn)), nullptr);
  engine::Tap(w.world(), engine::CenterOf(*next.btn));
  ASSERT_TRUE(w.StepUntil([&] { return w.world().reloadCount() == 1; }));
  int fadesToBlack = 0;
  for (const auto& r : w.Of("fade")) fadesToBlack += r["kind"] == "fadingIn" ? 1 : 0;
  EXPECT_EQ(fadesToBlack, 1);
  EXPECT_EQ(w.world().prefs().GetInt("level"), 5);
  EXPECT_EQ(crossroads::Game::Instance->characterId(), 1);
  EXPECT_EQ(crossroads::Game::Instance->characterLevel(), 0);
}

}  // namespace
