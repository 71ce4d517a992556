// The upgrade reveal and the player's model: dressing from the saved slots, the reveal's words
// and dressing by the verdict, taking an upgrade, and the slot written before the reload.
#include <unistd.h>  // getpid: one folder per test process

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "support/game_world.h"
#include "ui/ui_controller.h"
#include "ui/upgrade_character.h"
#include "ui/upgrades.h"

namespace {

using crossroads::Game;
using crossroads::UpgradeCharacter;
using crossroads::Upgrades;
using game_test::GameWorld;

const char* const kItems[] = {"Hat", "Scarf", "Belt", "Backpack"};
// Each item rides the part of the model it is worn on.
const char* const kWornOn[] = {"Model/Body/Hips/Spine/Chest/Neck/Head/", "Model/Body/Hips/Spine/Chest/",
                               "Model/Body/Hips/", "Model/Body/Hips/Spine/Chest/"};

engine::SceneObject& HeroPart(const std::string& path) {
  engine::SceneObject* part = Game::Instance->levelObject()->Find("Hero/" + path);
  EXPECT_NE(part, nullptr) << path;
  return *part;
}

struct DressCase {
  int level;
  std::map<std::string, int> slots;
  const char* shown[4];  // per slot: "Good", "Bad" or "" (untouched: hidden)
  int skin;
};

TEST(UpgradeCharacter, DressesTheSkinAndTheEarlierSlots) {
  const DressCase cases[] = {
      {0, {{"upg0", 1}}, {"", "", "", ""}, 0},
      {8, {{"upg0", 1}, {"upg1", 0}, {"upg2", 7}}, {"Good", "Bad", "Bad", ""}, 1},  // 7 is not 1: bad
      {19, {{"upg0", 1}, {"upg2", 1}, {"upg3", 1}}, {"Good", "Bad", "Good", "Good"}, 3},  // upg1 missing: bad
      {21, {}, {"Bad", "Bad", "Bad", "Bad"}, 3},  // beyond the story: its last level, character 3
  };
  for (const DressCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    std::map<std::string, int> prefs = c.slots;
    prefs["level"] = c.level;
    GameWorld w(prefs);
    w.Step();
    for (int slot = 0; slot < 4; ++slot) {
      const std::string shown = c.shown[slot];
      EXPECT_EQ(HeroPart(std::string(kWornOn[slot]) + "Good" + kItems[slot]).activeSelf(), shown == "Good") << slot;
      EXPECT_EQ(HeroPart(std::string(kWornOn[slot]) + "Bad" + kItems[slot]).activeSelf(), shown == "Bad") << slot;
    }
    for (int skin = 0; skin < 4; ++skin) {
      EXPECT_EQ(HeroPart("Skins/Skin" + std::to_string(skin)).activeSelf(), skin == c.skin) << "skin " << skin;
    }
  }
}

// The reveal names the item shown, from its picture's Narration, and wears the verdict's title
// and colours: the good and the bad reveal differ at a glance.
TEST(Upgrades, TheRevealNamesTheItemAndDressesByTheVerdict) {
  struct Case {
    int level;
    bool good;
    const char* name;
    const char* title;
  };
  const Case cases[] = {
      {0, true, "A fine top hat", "A GOOD UPGRADE!"},
      {0, false, "A battered old hat", "A BAD UPGRADE"},
      {7, true, "A belt with a shining buckle", "A GOOD UPGRADE!"},  // character 1, its level 2
      {3, false, "A torn backpack", "A BAD UPGRADE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.good ? " good" : " bad"));
    GameWorld w({{"level", c.level}});
    w.Step(30);
    Upgrades::Instance->ShowUpgrade(c.good);
    engine::SceneObject* reveal = w.world().FindRoot("Main")->Find("HUD/UpgradeReveal");
    engine::SceneObject* look = reveal->Find(c.good ? "LookGood" : "LookBad");
    engine::SceneObject* other = reveal->Find(c.good ? "LookBad" : "LookGood");
    ASSERT_TRUE(look && other);
    EXPECT_TRUE(look->ActiveInHierarchy());
    EXPECT_FALSE(other->ActiveInHierarchy());
    EXPECT_EQ(look->Find("Header/Title")->GetComponent<engine::Text>()->text, c.title);
    EXPECT_EQ(reveal->Find("ItemName")->GetComponent<engine::Text>()->text, c.name);
    // Warm gold against a grey purple: the header's red channel well above its blue, or not.
    const engine::Vec4 band = look->Find("Header")->GetComponent<engine::Image>()->color;
    EXPECT_EQ(band.r > band.b + 0.3f, c.good) << "the header's colour does not tell the verdict";
    EXPECT_EQ(Upgrades::Instance->pose(), c.good ? "victory" : "dejected");
    EXPECT_TRUE(w.errors.empty());
  }
  EXPECT_EQ(Upgrades::Capitalised("a torn backpack"), "A torn backpack");
  EXPECT_EQ(Upgrades::Capitalised(""), "");
  EXPECT_EQ(Upgrades::Capitalised("3 old hats"), "3 old hats");
}

// Taken, the item is shown off to the camera closing in on it where the content gives a pose
// for its level and verdict (the belt and the backpack); elsewhere the verdict's pose stays. A
// new reveal starts from the verdict's pose again.
TEST(Upgrades, TheTakenItemIsShownOffInItsLevelsPose) {
  struct Case {
    int level;
    bool good;
    const char* taken;
  };
  const Case cases[] = {
      {0, true, "victory"},           // the hat: seen from the front as it is
      {1, false, "dejected"},         // the scarf
      {2, true, "showBelt"},          // hands on the hips, the buckle in front
      {7, false, "showBeltBad"},      // character 1, its level 2
      {3, true, "showBackpack"},      // turned to show the back, looking back over the shoulder
      {3, false, "showBackpackBad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.good ? " good" : " bad"));
    GameWorld w({{"level", c.level}});
    w.Step(30);
    Upgrades::Instance->ShowUpgrade(c.good);
    const std::string verdict = c.good ? "victory" : "dejected";
    EXPECT_EQ(Upgrades::Instance->pose(), verdict);
    Upgrades::Instance->GetUpgrade();
    EXPECT_EQ(Upgrades::Instance->pose(), c.taken);
    Upgrades::Instance->ShowUpgrade(c.good);
    EXPECT_EQ(Upgrades::Instance->pose(), verdict);
    EXPECT_TRUE(w.errors.empty());
  }
}

// A name label that is not a Text is told at the main scene's load, naming the file, the object
// and the field, rather than leaving the reveal silently nameless.
TEST(Upgrades, ANameLabelWithoutATextIsBadContent) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("crossroads_upgrades_name_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(game_test::EventListContent(), dir, fs::copy_options::recursive);
  std::string main;
  {
    std::ifstream in(dir / "main.json");
    main.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string from = R"("itemName": "HUD/UpgradeReveal/ItemName")";
  ASSERT_NE(main.find(from), std::string::npos);
  main.replace(main.find(from), from.size(), R"("itemName": "HUD/UpgradeReveal/Good0")");
  std::ofstream(dir / "main.json") << main;
  {
    GameWorld w({}, true, dir.string());
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.errors[0], "content: main.json: Main/HUD/UpgradeReveal: Upgrades: `itemName` "
                           "(Main/HUD/UpgradeReveal/Good0) has no Text to show the item's name in");
  }
  fs::remove_all(dir);
}

TEST(Upgrades, TakingAGoodUpgradeSavesTheSlotBeforeTheReloadAndGrowsTheItem) {
  GameWorld w({{"level", 2}});
  w.Step(30);  // time runs
  Upgrades::Instance->ShowUpgrade(true);
  UpgradeCharacter::Instance->Init();
  engine::SceneObject* reveal = w.world().FindRoot("Main")->Find("HUD/UpgradeReveal");
  EXPECT_TRUE(reveal->Find("Good2")->activeSelf());
  EXPECT_FALSE(reveal->Find("Bad2")->activeSelf());
  EXPECT_EQ(Game::Instance->levelObject()->Find("Hero")->position(), (engine::Vec3{0.0f, 1000.0f, 0.0f}));

  engine::SceneObject& panel = *crossroads::UIController::Instance->upgradePanel;
  ASSERT_TRUE(panel.activeSelf());
  engine::Button* take = panel.GetComponentInChildren<engine::Button>();
  ASSERT_NE(engine::Tap(w.world(), engine::CenterOf(take->object())), nullptr);
  EXPECT_FALSE(panel.activeSelf());  // taken once
  EXPECT_EQ(w.world().prefs().GetInt("upg2"), 1);
  EXPECT_EQ(w.world().prefs().GetInt("level"), 2);
  EXPECT_TRUE(reveal->Find("SmileGood")->activeSelf());
  EXPECT_FALSE(reveal->Find("SmileBad")->activeSelf());

  engine::SceneObject& item = HeroPart("Model/Body/Hips/GoodBelt");
  EXPECT_TRUE(item.activeSelf());
  EXPECT_TRUE(HeroPart("Effect").activeSelf());
  EXPECT_LT(item.localScale().x, 0.1f);
  // The first step ran with the tap's frame time; 0.5 s of game time in all.
  w.Step(28);
  EXPECT_LT(item.localScale().x, 1.0f);
  w.Step(1);
  EXPECT_FLOAT_EQ(item.localScale().x, 1.0f);

  ASSERT_TRUE(w.StepUntil([&] { return w.world().reloadCount() == 1; }));
  EXPECT_EQ(w.world().prefs().GetInt("level"), 3);
  w.Step();
  EXPECT_TRUE(HeroPart("Model/Body/Hips/GoodBelt").activeSelf());  // worn at character level 3
  EXPECT_TRUE(w.errors.empty());
}

}  // namespace
