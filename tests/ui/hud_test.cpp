// The HUD: the answer buttons' one-tap guard and their animation while time is frozen, the
// stage bar, and the level caption.
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "support/game_world.h"
#include "ui/ui_controller.h"

namespace {

using crossroads::Game;
using crossroads::UIController;
using game_test::GameWorld;

int AcceptedTaps(const GameWorld& w) {
  int accepted = 0;
  for (const auto& r : w.Of("tap")) accepted += r.value("accepted", false) ? 1 : 0;
  return accepted;
}

TEST(HudAnswers, OneTapPerPresentationAndTheyRunWhileTimeIsFrozen) {
  GameWorld w;
  w.Step(30);  // the level's fade-out has let time run; freeze it as a level script may
  w.world().clock().SetTimeScale(0.0f);
  UIController& ui = *UIController::Instance;
  engine::SceneObject& first = *ui.chooseButton1;
  engine::SceneObject& second = *ui.chooseButton2;

  ui.Choose_BtnClick(0);  // nothing offered yet
  Game::Instance->ShowChooseButtons("Help", "Leave");
  EXPECT_EQ(first.Child(0)->GetComponent<engine::Text>()->text, "Help");
  EXPECT_EQ(second.Child(0)->GetComponent<engine::Text>()->text, "Leave");
  EXPECT_TRUE(second.activeSelf());
  EXPECT_EQ(second.localScale().x, 0.0f);
  ui.Choose_BtnClick(1);  // within the first 0.25 s
  w.Step(10);
  EXPECT_EQ(engine::Tap(w.world(), engine::CenterOf(second)), nullptr);  // not growing yet: nothing to hit
  EXPECT_EQ(AcceptedTaps(w), 0);

  ASSERT_TRUE(w.StepUntil([&] { return ui.canChoose; }, 30));
  EXPECT_EQ(w.world().clock().frame(), 30u + 15u);  // 0.25 s of real time at 60 frames a second
  EXPECT_GT(second.localScale().x, 0.0f);
  EXPECT_LT(second.localScale().x, 1.0f);
  EXPECT_EQ(first.localScale(), engine::Vec3{1.0f});  // grown in 15 frames, time frozen or not
  // Answer 1 is taken while its button still grows; the second tap is refused.
  ASSERT_NE(engine::Tap(w.world(), engine::CenterOf(second)), nullptr);
  engine::Tap(w.world(), engine::CenterOf(second));
  EXPECT_EQ(AcceptedTaps(w), 1);
  EXPECT_EQ(w.Of("tap").back()["accepted"], false);
  EXPECT_FLOAT_EQ(Game::Instance->chooseGood, -0.2f);
  EXPECT_EQ(Game::Instance->chooseId(), 1);
  EXPECT_FALSE(first.activeSelf());  // the other button goes at once

  // Shown for 3 s of real time, then it shrinks for 15 frames and is hidden, still frozen.
  w.Step(179);
  EXPECT_TRUE(second.activeSelf());
  w.Step(17);
  EXPECT_FALSE(second.activeSelf());
  EXPECT_EQ(w.world().clock().timeScale(), 0.0f);
  EXPECT_TRUE(w.errors.empty());
}

struct StageCase {
  int id;
  bool current[3];
  bool marked[3];
};

TEST(HudStageBar, CurrentEntryAndCompletionMarks) {
  const StageCase cases[] = {
      {0, {true, false, false}, {false, false, false}},
      {1, {false, true, false}, {true, false, false}},
      {3, {false, false, false}, {true, true, true}},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE("NextStage(" + std::to_string(c.id) + ")");
    GameWorld w;
    UIController& ui = *UIController::Instance;
    ui.NextStage(c.id);
    for (int i = 0; i < 3; ++i) {
      engine::SceneObject* entry = ui.stages->Child(i);
      EXPECT_EQ(entry->GetComponent<engine::Animator>()->GetBool("stage"), c.current[i]) << "entry " << i;
      EXPECT_EQ(entry->Child(1)->activeSelf(), c.marked[i]) << "mark of entry " << i;
    }
    EXPECT_TRUE(ui.stageInfo->activeSelf());
  }
}

TEST(HudStageBar, BannerHidesTwoScaledSecondsAfterTheEarlierOfTwoChanges) {
  GameWorld w;
  w.Step(200);  // time runs, and the banner of the first frame has gone
  UIController& ui = *UIController::Instance;
  ASSERT_FALSE(ui.stageInfo->activeSelf());
  ui.NextStage(1);
  w.Step(60);
  ui.NextStage(2);
  w.Step(59);
  EXPECT_TRUE(ui.stageInfo->activeSelf());
  w.Step(2);
  EXPECT_FALSE(ui.stageInfo->activeSelf());
}

TEST(HudCaption, ShowsTheLevelNumberFromOne) {
  for (auto [level, caption] : {std::pair{0, "LEVEL 1"}, std::pair{9, "LEVEL 10"}}) {
    GameWorld w({{"level", level}});
    w.Step();
    EXPECT_EQ(UIController::Instance->levelText->text, caption);
  }
}

}  // namespace
