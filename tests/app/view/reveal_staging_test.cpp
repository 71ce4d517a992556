// The reveal as the view stages it for drawing: the player's model in the verdict's pose and no
// reactions while the reveal is up, and the game's own state left as it was.
#include <gtest/gtest.h>

#include "actors/character.h"
#include "app/view/reveal_staging.h"
#include "engine/animator.h"
#include "engine/world.h"
#include "support/game_world.h"
#include "ui/upgrade_character.h"
#include "ui/upgrades.h"

namespace {

using crossroads::RevealStaging;
using crossroads::Upgrades;
using crossroads::UpgradeCharacter;

TEST(RevealStaging, PosesTheModelByTheVerdictAndHidesReactionsOnlyWhileTheRevealIsUp) {
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good ? "good" : "bad");
    game_test::GameWorld w({{"level", 1}});
    RevealStaging staging;
    w.Step(30);
    EXPECT_TRUE(staging.Update(w.world()).reactions);
    EXPECT_EQ(staging.Update(w.world()).posed, nullptr);

    Upgrades::Instance->ShowUpgrade(good);
    UpgradeCharacter::Instance->Init();
    const engine::Animator* model = UpgradeCharacter::Instance->object().GetComponent<crossroads::Character>()->animator.get();
    ASSERT_NE(model, nullptr);
    const render::Staging opened = staging.Update(w.world());
    EXPECT_FALSE(opened.reactions);
    EXPECT_EQ(opened.posed, &model->object());
    EXPECT_EQ(opened.pose, good ? "victory" : "dejected");
    EXPECT_FLOAT_EQ(opened.poseTime, 0.0f);
    // The pose runs by the real clock, as the reveal opens while game time stands still.
    w.world().clock().SetTimeScale(0.0f);
    w.Step(60);
    EXPECT_NEAR(staging.Update(w.world()).poseTime, 1.0f, 1e-3f);
    EXPECT_EQ(model->currentState(), "idle") << "the controller keeps the state the game gave it";

    // Taken, the item grows in the same staging until the reload; then the next level plays
    // as its world stands.
    w.world().clock().SetTimeScale(1.0f);
    Upgrades::Instance->GetUpgrade();
    w.Step(30);
    EXPECT_FALSE(staging.Update(w.world()).reactions);
    EXPECT_EQ(staging.Update(w.world()).posed, &model->object());
    ASSERT_TRUE(w.StepUntil([&] { return w.world().reloadCount() == 1; }));
    w.Step();
    EXPECT_TRUE(staging.Update(w.world()).reactions);
    EXPECT_EQ(staging.Update(w.world()).posed, nullptr);
  }
}

// The backpack's show-off pose, taken up at the take, runs from its own start, so the turn to
// show the bag is drawn from its first key rather than half done.
TEST(RevealStaging, APoseTakenUpAtTheTakeStartsFromItsBeginning) {
  game_test::GameWorld w({{"level", 3}});
  RevealStaging staging;
  w.Step(30);
  Upgrades::Instance->ShowUpgrade(true);
  UpgradeCharacter::Instance->Init();
  staging.Update(w.world());
  w.Step(60);
  EXPECT_EQ(staging.Update(w.world()).pose, "victory");
  EXPECT_NEAR(staging.Update(w.world()).poseTime, 1.0f, 1e-3f);
  Upgrades::Instance->GetUpgrade();
  EXPECT_EQ(staging.Update(w.world()).pose, "showBackpack");
  EXPECT_FLOAT_EQ(staging.Update(w.world()).poseTime, 0.0f);
  w.Step(30);
  EXPECT_NEAR(staging.Update(w.world()).poseTime, 0.5f, 1e-3f);
}

}  // namespace
