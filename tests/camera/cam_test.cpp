// The camera rig: modes placed in the late frame step, timed transitions with their hand-over,
// frozen time, commands during transitions, faulty references and the trace.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/cam.h"
#include "support/actor_world.h"

namespace {

using crossroads::Cam;
using crossroads::Character;
using engine::Vec3;
using State = crossroads::Cam::State;

// Four frames make exactly 1 s, as 0.25 has no rounding error in binary. The transition tests
// count frames on that basis.
constexpr float kDt = 0.25f;

class CamTest : public actors_test::ActorWorld {
 public:
  // The base class is built before this initializer runs, so MakeCam already has a world to put
  // the rig in.
  CamTest() : cam(MakeCam()) {}

  engine::SceneObject& rig() { return cam.object(); }
  // The point the camera aims at, at distance `along` from it.
  Vec3 Aim(float along) { return rig().position() + rig().forward() * along; }
  // The point must not coincide with the rig's position, since normalizing a zero vector gives
  // NaN.
  Vec3 DirectionTo(Vec3 point) { return glm::normalize(point - rig().position()); }

  // A reference only: once a test destroys the rig, `cam` and rig() must not be used any more.
  Cam& cam;
};

TEST_F(CamTest, InstanceIsTheRigUntilItIsRemoved) {
  EXPECT_EQ(Cam::Instance, &cam);
  // Instance is checked only after a step has followed Destroy, so the test does not say what it
  // holds in between.
  rig().Destroy();
  Step(kDt);
  EXPECT_EQ(Cam::Instance, nullptr);
}

TEST_F(CamTest, TPSFollowStaysBehindACharacterThatTurns) {
  Character& bob = MakeCharacter("Bob");
  cam.StartTPSFollow(&bob);
  Step(kDt);
  EXPECT_VEC3_NEAR(rig().position(), Vec3(0, 2, -2), 1e-5f);
  EXPECT_VEC3_NEAR(rig().forward(), DirectionTo({0, 1.3f, 0}), 1e-5f);
  // A yaw of 90 degrees turns the heading from +z to +x, so "2 behind" moves from (0, 2, -2) to
  // (-2, 2, 0). The aim point lies on the turning axis, 1.3 above the feet, and stays where it is.
  bob.SetRotation(90.0f);
  Step(kDt);
  EXPECT_VEC3_NEAR(rig().position(), Vec3(-2, 2, 0), 1e-5f);
  EXPECT_VEC3_NEAR(rig().forward(), DirectionTo({0, 1.3f, 0}), 1e-5f);
}

TEST_F(CamTest, LookAtCharacterTurnsButNeverMoves) {
  Character& bob = MakeCharacter("Bob", {0, 0, 5});
  rig().SetPosition({1, 1, 1});
  cam.StartLookAtCharacter(&bob);
  // The second target lies far off and on the other side of the rig. The zero tolerance on the
  // position means that not even rounding may move the camera.
  for (Vec3 p : {Vec3{3, 0, 5}, Vec3{30, 0, -7}}) {
    bob.SetPosition(p.x, p.y, p.z);
    Step(kDt);
    EXPECT_VEC3_NEAR(rig().position(), Vec3(1, 1, 1), 0.0f);
    EXPECT_VEC3_NEAR(rig().forward(), DirectionTo(p + Vec3(0, 1.2f, 0)), 1e-5f);
  }
}

TEST_F(CamTest, FPSForwardSitsInTheEyesAndLooksWhereTheCharacterLooks) {
  Character& bob = MakeCharacter("Bob", {2, 0, 0});
  bob.SetRotation(Vec3{20, 90, 0});
  cam.StartFPSForward(&bob);
  Step(kDt);
  EXPECT_VEC3_NEAR(rig().position(), bob.CamFPSPoint(), 1e-5f);
  // The eye offset goes through the whole rotation, so a pitch tilts it off the vertical. Adding
  // 1.5 to the height would be right only for a character that stands upright.
  EXPECT_VEC3_NEAR(rig().position(), Vec3(2, 0, 0) + engine::Rotate(bob.object().rotation(), {0, 1.5f, 0}), 1e-5f);
  EXPECT_VEC3_NEAR(rig().forward(), bob.object().forward(), 1e-5f);
}

TEST_F(CamTest, FPSLookAtCharacterAimsSlightlyDownAtTheTargetWhileBothWalk) {
  Character& ann = MakeCharacter("Ann");
  Character& bob = MakeCharacter("Bob", {0, 0, 4});
  cam.StartFPSLookAtCharacter(&ann, &bob);
  // The first pass leaves both where they were made, the second moves them to (1, 0, 0.5) and (-1,
  // 0, 3.5). The eyes are at 1.5 and the aim point at 1.3, so the view drops by 0.2 over the
  // distance and forward().y stays below zero.
  for (Vec3 step : {Vec3{0, 0, 0}, Vec3{1, 0, 0.5f}}) {
    ann.ChangePos(step);
    bob.ChangePos(-step);
    Step(kDt);
    EXPECT_VEC3_NEAR(rig().position(), ann.object().position() + Vec3(0, 1.5f, 0), 1e-5f);
    EXPECT_VEC3_NEAR(rig().forward(), DirectionTo(bob.object().position() + Vec3(0, 1.3f, 0)), 1e-5f);
    EXPECT_LT(rig().forward().y, 0.0f);
  }
}

TEST_F(CamTest, SetPositionAndRotationAndLookAtEndTheMode) {
  Character& bob = MakeCharacter("Bob");
  cam.StartTPSFollow(&bob);
  Step(kDt);
  cam.SetPositionAndRotation({5, 1, 5}, {0, 180, 0});
  // A follow that still ran would swing round to Bob's new back. The rig staying at (5, 1, 5)
  // shows that the mode has ended.
  bob.SetRotation(90.0f);
  Step(kDt);
  EXPECT_EQ(cam.state, State::lookStatic);
  EXPECT_VEC3_NEAR(rig().position(), Vec3(5, 1, 5), 1e-6f);
  EXPECT_VEC3_NEAR(rig().forward(), Vec3(0, 0, -1), 1e-5f);

  cam.StartLookAtCharacter(&bob);
  Step(kDt);
  cam.LookAt(Vec3{5, 1, 9});  // turns once and ends the mode
  bob.SetPosition(-4, 0, 0);
  Step(kDt);
  EXPECT_EQ(cam.state, State::lookStatic);
  EXPECT_VEC3_NEAR(rig().forward(), Vec3(0, 0, 1), 1e-5f);
}

TEST_F(CamTest, TransitionAdvancesByFrameTimeAndHandsOverAFrameLater) {
  Character& bob = MakeCharacter("Bob", {4, -1.2f, 0});  // CamLookPoint at (4, 0, 0)
  Step(kDt);
  const engine::Quat startRot = rig().rotation();
  const engine::Quat aim = engine::LookRotation({1, 0, 0});
  // The call makes the first placement itself, with the frame time of the step before it: 0.25 /
  // 1.0 gives t = 0.25 before the next Step. Without that earlier Step the clock would have no
  // frame time yet and the sequence would shift.
  cam.StartLookAtCharacter(&bob, 1.0f);
  for (float t : {0.25f, 0.5f, 0.75f, 1.0f}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(cam.state, State::lookStatic);
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(rig().rotation(), engine::Blend(startRot, aim, t))), 1.0f, 1e-5f);
    Step(kDt);
  }
  // Three steps bring t from 0.25 to 1, and the fourth only hands over. The mode therefore starts
  // one frame after the end placement.
  EXPECT_EQ(cam.state, State::lookAtCharacter);  // the fifth pass
}

TEST_F(CamTest, ZeroDurationCompletesInTheCallWithRunningOrFrozenTime) {
  for (float timeScale : {1.0f, 0.0f}) {
    SCOPED_TRACE(timeScale);
    // The world is kept between passes, so the rig goes back to the origin; otherwise the second
    // pass would find it already at (1, 2, 3).
    rig().SetPosition({0, 0, 0});
    world.clock().SetTimeScale(timeScale);
    // The clock reads a new time scale at the start of a frame, so this step puts it into effect
    // before the command.
    Step(kDt);
    cam.SetPositionAndRotation({1, 2, 3}, {0, 90, 0}, 0.0f);
    EXPECT_VEC3_NEAR(rig().position(), Vec3(1, 2, 3), 1e-6f);
    EXPECT_VEC3_NEAR(rig().forward(), Vec3(1, 0, 0), 1e-5f);
    Step(kDt);
    // With frozen time both the frame time and the duration are 0, and a plain 0 / 0 would put NaN
    // into the placement.
    EXPECT_TRUE(engine::IsFinite(rig().position()) && engine::IsFinite(rig().rotation()));
  }
}

TEST_F(CamTest, TransitionHoldsWhileTimeIsFrozen) {
  Step(kDt);
  world.clock().SetTimeScale(0.0f);
  // This step makes the frame time 0 before the command; without it the call would already advance
  // by a quarter.
  Step(kDt);
  cam.SetPositionAndRotation({4, 0, 0}, {0, 0, 0}, 1.0f);
  Step(kDt, 6);
  EXPECT_VEC3_NEAR(rig().position(), Vec3(0, 0, 0), 1e-6f);
  world.clock().SetTimeScale(1.0f);
  // Two running frames give t = 0.5, half of the way from x = 0 to x = 4. The six frozen frames
  // add nothing.
  Step(kDt, 2);
  EXPECT_VEC3_NEAR(rig().position(), Vec3(2, 0, 0), 1e-5f);
}

TEST_F(CamTest, SetChoosePositionEndsOverTheRightShoulderAndStays) {
  Character& hero = MakeCharacter("Hero");
  Character& other = MakeCharacter("Other", {3, 0, 6});
  Step(kDt);
  cam.SetChoosePosition(&hero, &other, 0.5f);
  // With 0.5 s the call places at t = 0.5, the first step at t = 1 and the second ends the
  // transition; the third shows that the camera stays.
  Step(kDt, 3);
  hero.SetPosition(9, 0, 9);  // the end placement was fixed at the command
  Step(kDt);
  EXPECT_EQ(cam.state, State::lookStatic);
  EXPECT_VEC3_NEAR(rig().position(), Vec3(1, 2, -1), 1e-5f);
  EXPECT_VEC3_NEAR(rig().forward(), DirectionTo({3, 1.2f, 6}), 1e-5f);
}

TEST_F(CamTest, TPSRotateAroundSweepsAboutTheCharacterTheWayTheAngleSays) {
  struct Case {
    float angle;
    Vec3 halfway;
    Vec3 end;
  };
  // Halfway through -90 degrees the camera is 45 degrees round a circle of radius 2, so x and z
  // are 2 * cos 45 = sqrt(2) from the centre.
  const float d = std::sqrt(2.0f);
  // Both half turns end at (0, 2, 2), so only the halfway point tells them apart: -180 passes
  // through +x, 180 through -x.
  for (const Case c : {Case{-90, {d, 2, -d}, {2, 2, 0}}, Case{-180, {2, 2, 0}, {0, 2, 2}},
                       Case{180, {-2, 2, 0}, {0, 2, 2}}}) {
    SCOPED_TRACE(c.angle);
    Character& bob = MakeCharacter("Bob");
    bob.SetRotation(45.0f);  // plays no part
    rig().SetPosition({0, 0, -5});
    rig().SetRotation(engine::Identity());  // heading along +z
    // Under frozen time the call advances by nothing, so the start placement at t = 0 can be seen:
    // behind Bob along the rig's own heading, not along his.
    world.clock().SetTimeScale(0.0f);
    Step(kDt);
    cam.TPSRotateAround(&bob, {0, 2, 2}, c.angle, 1.0f);
    EXPECT_VEC3_NEAR(rig().position(), Vec3(0, 2, -2), 1e-5f);
    world.clock().SetTimeScale(1.0f);
    for (int i = 0; i < 4; ++i) {
      Step(kDt);
      EXPECT_VEC3_NEAR(rig().forward(), DirectionTo({0, 1.3f, 0}), 1e-5f);
      // After the second of four quarter steps t is 0.5.
      if (i == 1) EXPECT_VEC3_NEAR(rig().position(), c.halfway, 1e-4f);
    }
    EXPECT_VEC3_NEAR(rig().position(), c.end, 1e-4f);
    Step(kDt);
    EXPECT_EQ(cam.state, State::lookStatic);
    bob.object().Destroy();
  }
}

TEST_F(CamTest, ModeCommandDuringATransitionWinsUntilTheTransitionHandsOver) {
  Character& a = MakeCharacter("A", {0, 0, 5});
  Character& b = MakeCharacter("B", {5, 0, 0});
  Step(kDt);
  cam.StartLookAtCharacter(&a, 1.0f);
  Step(kDt, 2);
  // This does not cancel the running transition, which stands at t = 0.75. Both now place the rig
  // in the same frame, and the order of the two decides what is seen.
  cam.StartTPSFollow(&b);
  Step(kDt);  // the transition's last placement (t = 1); the follow places after it
  EXPECT_VEC3_NEAR(rig().position(), Vec3(5, 2, -2), 1e-5f);
  EXPECT_EQ(cam.state, State::tpsFollow);
  Step(kDt);  // the hand-over: looking at A from where it stands
  EXPECT_EQ(cam.state, State::lookAtCharacter);
  // B walks off to show that the follow is over: the rig keeps the place the follow gave it and
  // only turns towards A.
  b.SetPosition(9, 0, 0);
  Step(kDt);
  EXPECT_VEC3_NEAR(rig().position(), Vec3(5, 2, -2), 1e-5f);
  EXPECT_VEC3_NEAR(rig().forward(), DirectionTo({0, 1.2f, 5}), 1e-5f);
}

TEST_F(CamTest, TwoTransitionsAtOnceTheLastToEndDecidesTheMode) {
  Character& a = MakeCharacter("A", {0, -1.2f, 5});
  engine::SceneObject& sign = world.CreateObject("Sign");
  sign.SetPosition({5, 0, 0});
  Step(kDt);
  cam.StartLookAtOther(&sign, 1.0f);
  // In the calls the sign's transition reaches t = 0.25 and this one t = 0.5. The next step ends
  // this one's placements, the step after hands over, and the sign's hand-over comes two frames
  // later and replaces the mode.
  cam.StartLookAtCharacter(&a, 0.5f);  // resumed later: its placement wins while both run
  Step(kDt);
  EXPECT_VEC3_NEAR(rig().forward(), Vec3(0, 0, 1), 1e-5f);
  Step(kDt);
  EXPECT_EQ(cam.state, State::lookAtCharacter);
  Step(kDt, 2);
  EXPECT_EQ(cam.state, State::lookAtOther);
  Step(kDt);
  EXPECT_VEC3_NEAR(rig().forward(), Vec3(1, 0, 0), 1e-5f);
}

TEST_F(CamTest, FPSForwardTransitionMeetsAWalkingCharacterAtItsEyes) {
  Character& bob = MakeCharacter("Bob", {3, 0, 0});
  bob.pathWays.push_back(&MakePath("Way", {{3, 0, 0}, {3, 0, 10}}));
  Step(kDt);
  bob.StartMove(0, crossroads::AnimationType::walking, crossroads::AnimationType::idle);
  cam.StartFPSForward(&bob, 1.0f);
  // The call and three steps make t = 1. Bob has walked along +z meanwhile, so the end point has
  // to be read anew as he moves, not fixed at the command.
  Step(kDt, 3);
  EXPECT_VEC3_NEAR(rig().position(), bob.CamFPSPoint(), 1e-5f);
  EXPECT_VEC3_NEAR(rig().forward(), Vec3(0, 0, 1), 1e-5f);
  Step(kDt);
  EXPECT_EQ(cam.state, State::fpsForward);
}

TEST_F(CamTest, MissingReferencesAreLoggedAndTheCameraHoldsItsPlacement) {
  actors_test::ErrorCapture errors;
  cam.StartTPSFollow(nullptr);
  EXPECT_EQ(cam.state, State::lookStatic);
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_NE(errors.lines[0].find("camera: Main Camera: StartTPSFollow: `tps` is missing"), std::string::npos);

  Character& bob = MakeCharacter("Bob");
  cam.StartTPSFollow(&bob);
  Step(kDt);
  const Vec3 held = rig().position();
  bob.object().Destroy();
  Step(kDt, 3);
  EXPECT_VEC3_NEAR(rig().position(), held, 0.0f);
  ASSERT_EQ(errors.lines.size(), 2u);  // once for the mode, not every frame
  EXPECT_NE(errors.lines[1].find("tpsFollow: `tpsCharacter` is missing or destroyed"), std::string::npos);

  Character& ann = MakeCharacter("Ann", {0, 0, 4});
  cam.StartLookAtCharacter(&ann, 1.0f);
  // The target goes while the transition runs. That gives a single error over six frames, and the
  // mode that would need the target is not started.
  ann.object().Destroy();
  Step(kDt, 6);
  EXPECT_EQ(cam.state, State::lookStatic);  // the transition ended without a hand-over
  EXPECT_EQ(errors.lines.size(), 3u);
}

TEST_F(CamTest, EveryCommandAndModeChangeIsTraced) {
  Character& bob = MakeCharacter("Bob");
  // Drops what the setup has traced so far, so that the list below starts with the first command.
  trace.clear();
  cam.StartTPSFollow(&bob);
  // A duration of 0 completes the placement in the call, but the mode still starts in the next
  // step. Hence two records: lookStatic from the command, then lookAtCharacter from the hand-over.
  cam.StartLookAtCharacter(&bob, 0.0f);
  Step(kDt);
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& r : Records("camera")) seen.emplace_back(r["mode"], r["command"]);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"tpsFollow", "StartTPSFollow"},
                                                                      {"lookStatic", "StartLookAtCharacter"},
                                                                      {"lookAtCharacter", "LookAtAnim"}}));
}

}  // namespace
