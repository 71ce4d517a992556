// The character gallery after the first and after the fourth character, with each finished
// character's portrait dressed as it was; and its one-tap latch.
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "support/game_world.h"
#include "ui/character_panel.h"
#include "ui/new_character.h"
#include "ui/ui_controller.h"
#include "ui/upgrade_character.h"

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
  const char* worn[4][4];  // per entry, the items by slot: "Good", "Bad" or "" (none)
};

// Whether the portrait draws `object` shown: its own flag unless the view's lists say otherwise.
bool DrawnShown(const engine::FigureView& view, const engine::SceneObject& object) {
  for (const auto& hidden : view.hidden) {
    if (hidden.get() == &object) return false;
  }
  for (const auto& shown : view.shown) {
    if (shown.get() == &object) return true;
  }
  return object.activeSelf();
}

float Tilt(const engine::SceneObject& print) {
  const float z = engine::EulerAngles(print.rotation()).z;
  return z > 180.0f ? z - 360.0f : z;
}

TEST(Gallery, FillsFinishedCharactersAndUnlocksTheNext) {
  const GalleryCase cases[] = {
      {"after the first character", {{"level", 4}, {"chGood0", 3}},
       {{true, true, true, false}, {false, false, false, true}, {false, false, false, false}, {false, false, false, false}},
       false, {{"Bad", "Bad", "Bad", "Bad"}}},  // the current character's slots: none written, so bad
      {"after the fourth character",
       {{"level", 19}, {"chGood0", 1}, {"chGood1", -1}, {"chGood3", 5}, {"upg0", 1}, {"upg2", 1}, {"upg3", 0},
        {"chBooked0", 0x1F | 1 << 5 | 1 << 7}, {"chBooked2", 0x3 | 1 << 6}},
       // chGood2 and upg1 missing; character 1 has no record, character 2 a record of two levels
       {{true, true, false, false}, {true, false, false, false}, {true, false, false, false}, {true, true, true, false}},
       true,
       {{"Good", "Bad", "Good", "Bad"}, {"", "", "", ""}, {"Bad", "Good", "", ""}, {"Good", "Bad", "Good", "Bad"}}},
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
      const auto* portrait = entry.object().Find("Portrait")->GetComponent<engine::FigureView>();
      ASSERT_NE(portrait, nullptr);
      if (!want.filled) {
        EXPECT_EQ(entry.bg->sprite.path, "sprites/card_locked.png");  // the authored, neutral look
        EXPECT_FALSE(portrait->figure) << "no portrait before the character is played";
        continue;
      }
      // The player's model in this character's skin and items: the current character's from its
      // slots, the earlier ones' (whose slots were written over) from their records.
      const crossroads::UpgradeCharacter& model = *crossroads::UpgradeCharacter::Instance;
      EXPECT_EQ(portrait->figure.get(), &model.object());
      for (int skin = 0; skin < 4; ++skin) {
        EXPECT_EQ(DrawnShown(*portrait, *model.skins[static_cast<std::size_t>(skin)]), skin == i) << "skin " << skin;
      }
      for (int slot = 0; slot < 4; ++slot) {
        const std::string worn = c.worn[i][slot] ? c.worn[i][slot] : "";
        EXPECT_EQ(DrawnShown(*portrait, *model.goodUpgrades[static_cast<std::size_t>(slot)]), worn == "Good") << slot;
        EXPECT_EQ(DrawnShown(*portrait, *model.badUpgrades[static_cast<std::size_t>(slot)]), worn == "Bad") << slot;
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
