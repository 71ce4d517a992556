// Scene props: Scaler timing and freezing, Bubble facing and removal (in scaled time, or at the
// answer).
#include <gtest/gtest.h>

#include "actors/bubble.h"
#include "actors/scaler.h"
#include "game/game.h"
#include "support/actor_world.h"

namespace {

using engine::Vec3;

// Steps a scaler and a bubble through a test world in quarter-second steps and compares the
// results with values worked out by hand. Switching the clock's time scale between 0 and 1 tells
// scaled time from the time stepped. The last test runs its three cases in one world, so each ends
// by setting the clock going again.
constexpr float kDt = 0.25f;

class PropsTest : public actors_test::ActorWorld {};

TEST_F(PropsTest, ScaleShrinksToNothingInHalfASecondAndHoldsWhileTimeIsFrozen) {
  auto& scaler = world.CreateObject("Box").AddComponent<crossroads::Scaler>();
  Step(kDt);
  // The step before leaves a delta of 0.25 s, and the pass made inside the call uses it: 0.25 /
  // 0.5 is half way from 1 to 0.
  scaler.Scale(0.5f);
  EXPECT_VEC3_NEAR(scaler.object().localScale(), Vec3(0.5f), 1e-6f);  // first pass in the call
  world.clock().SetTimeScale(0.0f);
  Step(kDt, 4);
  EXPECT_VEC3_NEAR(scaler.object().localScale(), Vec3(0.5f), 1e-6f);
  world.clock().SetTimeScale(1.0f);
  Step(kDt);
  EXPECT_VEC3_NEAR(scaler.object().localScale(), Vec3(0.0f), 1e-6f);
  EXPECT_TRUE(scaler.object().Alive());
}

TEST_F(PropsTest, ScaleToAVectorUsesTheComponentsDurationAndAZeroOneCompletesAtOnce) {
  auto& scaler = world.CreateObject("Box").AddComponent<crossroads::Scaler>();
  scaler.timeScale = 1.0f;
  Step(kDt);
  // From 1 towards 3 over 1 s, a pass of 0.25 s gives 1 + 2 * 0.25 = 1.5.
  scaler.Scale(Vec3{3, 3, 3});
  EXPECT_VEC3_NEAR(scaler.object().localScale(), Vec3(1.5f), 1e-6f);
  EXPECT_VEC3_NEAR(scaler.newScale, Vec3(0.0f), 0.0f);  // the target is not stored
  world.clock().SetTimeScale(0.0f);
  Step(kDt);
  scaler.newScale = {2, 2, 2};
  scaler.Scale(0.0f);  // zero by zero: completes, no NaN
  EXPECT_VEC3_NEAR(scaler.object().localScale(), Vec3(2.0f), 1e-6f);
}

TEST_F(PropsTest, BubbleFacesTheCameraAndRemovesItselfInScaledTime) {
  struct Case {
    const char* what;
    bool autoDestroy;
    float timeScale;
    bool gone;
  };
  engine::SceneObject& cam = MakeCam({4, 0, 0}).object();
  for (const Case c : {Case{"auto", true, 1.0f, true}, Case{"kept", false, 1.0f, false},
                       Case{"auto while frozen", true, 0.0f, false}}) {
    SCOPED_TRACE(c.what);
    engine::SceneObject& object = world.CreateObject("Emoji");
    auto& bubble = object.AddComponent<crossroads::Bubble>();
    bubble.autoDestroy = c.autoDestroy;
    // The object may go during the ten steps below, so after them its removal is read through this
    // reference, not through `object` or `bubble`.
    engine::Ref<engine::SceneObject> ref = &object;
    Step(kDt);
    EXPECT_EQ(bubble.mainCam.get(), &cam);
    EXPECT_VEC3_NEAR(object.forward(), Vec3(1, 0, 0), 1e-5f);
    world.clock().SetTimeScale(c.timeScale);
    // Ten steps add 2.5 s of scaled time at scale 1 and none at scale 0.
    Step(kDt, 10);
    EXPECT_EQ(!ref, c.gone);
    world.clock().SetTimeScale(1.0f);
    if (ref) ref->Destroy();
    Step(kDt);
  }
}

// A thought of what someone wants stays up while the player decides, however long, and goes as
// the answer is taken; an answer taken before it was first shown does not count.
TEST_F(PropsTest, BubbleUntilAnswerStaysWhileThePlayerDecidesAndGoesAtTheAnswer) {
  MakeCam({4, 0, 0});
  auto& game = world.CreateObject("Game").AddComponent<crossroads::Game>();
  Step(kDt);
  ASSERT_EQ(crossroads::Game::Instance, &game);
  engine::SceneObject& later = world.CreateObject("Later");
  later.SetActive(false);
  later.AddComponent<crossroads::Bubble>().untilAnswer = true;
  engine::SceneObject& wish = world.CreateObject("Wish");
  wish.AddComponent<crossroads::Bubble>().untilAnswer = true;
  engine::Ref<engine::SceneObject> wishRef = &wish, laterRef = &later;
  Step(kDt, 400);  // 100 s of thinking
  ASSERT_TRUE(wishRef);
  game.OnChoose_BtnClick(0);
  Step(kDt);
  EXPECT_FALSE(wishRef) << "the answer was taken";
  ASSERT_TRUE(laterRef);
  laterRef->SetActive(true);
  Step(kDt, 4);
  EXPECT_TRUE(laterRef) << "shown after the answer, it waits for the next one";
  game.OnChoose_BtnClick(0);
  Step(kDt);
  EXPECT_FALSE(laterRef);
}

}  // namespace
