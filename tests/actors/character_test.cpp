// Character operations: anchor points, animation calls and their trace, turns, hand items,
// emojis and faulty indexes; and the character template loaded through the content loader.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/bubble.h"
#include "actors/character.h"
#include "actors/hand_item.h"
#include "actors/register_actors.h"
#include "engine/content.h"
#include "engine/physics.h"
#include "engine/register_engine.h"
#include "support/actor_world.h"

namespace {

using crossroads::AnimationType;
using crossroads::Character;
using engine::Vec3;

// A quarter second is exact in binary, so repeated steps add up to durations such as 0.5 s without
// rounding and a frame count can be compared exactly.
constexpr float kDt = 0.25f;

class CharacterTest : public actors_test::ActorWorld {
 public:
  // The item becomes a child of the character, so its placement is relative to it and follows its
  // moves and turns. Its index in handItems is the order of the calls, and that index is what
  // HandItemSetActive and DropHandItem take.
  crossroads::HandItem& AddItem(Character& c, const std::string& name, Vec3 local = {0.3f, 1.0f, 0.0f}) {
    engine::SceneObject& item = world.CreateObject(name, &c.object());
    item.SetLocalPosition(local);
    auto& hand = item.AddComponent<crossroads::HandItem>();
    c.handItems.push_back(&hand);
    return hand;
  }
};

TEST(AnimationTypeTest, NamesAreTheControllerNamesInOrder) {
  const auto names = EnumNames(AnimationType{});
  // ASSERT rather than EXPECT, because names[48] below would be out of range on a shorter list.
  ASSERT_EQ(names.size(), 49u);
  EXPECT_EQ(names[0], "idle");
  EXPECT_EQ(names[13], "runningWithBag");
  EXPECT_EQ(names[42], "treadmillRunning");
  EXPECT_EQ(names[48], "arguing");
  EXPECT_EQ(crossroads::ToString(AnimationType::kicking2), "kicking2");
  const auto& controller = actors_test::CharacterController();
  // The enum, the controller's states and its triggers must share one order, so a new animation
  // has to go in at the same position in all three.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(controller["states"][i]["name"], names[i]);
    EXPECT_EQ(controller["triggers"][i], names[i]);
  }
}

TEST_F(CharacterTest, AnchorPointsFollowThePlacement) {
  Character& bob = MakeCharacter("Bob", {1, 0, 2});
  // The offset is in the character's own axes. After the 90 degree turn local +z points along
  // world +x, so (0, 1.5, 0.5) becomes (0.5, 1.5, 0), and adding the position (1, 0, 2) gives
  // (1.5, 1.5, 2). The two look points lie straight above the character, so the turn does not move
  // them.
  bob.camFPSOffset = {0, 1.5f, 0.5f};
  bob.SetRotation(90.0f);
  EXPECT_VEC3_NEAR(bob.CamLookPoint(), Vec3(1, 1.2f, 2), 1e-5f);
  EXPECT_VEC3_NEAR(bob.CamFPSPoint(), Vec3(1.5f, 1.5f, 2), 1e-5f);  // turned with the actor
  EXPECT_VEC3_NEAR(bob.CamFPSLookPoint(), Vec3(1, 1.3f, 2), 1e-5f);
  bob.ChangePos({0, 0, 2});  // two steps forward, along +x now
  EXPECT_VEC3_NEAR(bob.object().position(), Vec3(3, 0, 2), 1e-5f);
}

TEST_F(CharacterTest, SetAnimAfterPlayAnimClearsOnlyItsOwnTrigger) {
  Character& bob = MakeCharacter("Bob");
  Step(kDt);
  // Moves the model off its place, so that the later check can tell that SetAnim put it back.
  bob.animator->object().SetLocalPosition({0, -0.5f, 0});
  bob.PlayAnim(AnimationType::cheering);
  bob.PlayAnim(AnimationType::greeting);
  // SetAnim switches state inside the call, while the two PlayAnim calls have only set triggers
  // that wait for the next step. It clears the trigger of the state it plays, so cheering is not
  // entered a second time.
  bob.SetAnim(AnimationType::cheering);
  EXPECT_EQ(bob.animator->currentState(), "cheering");
  EXPECT_FALSE(bob.animator->IsTriggerSet("cheering"));
  EXPECT_TRUE(bob.animator->IsTriggerSet("greeting"));
  EXPECT_VEC3_NEAR(bob.animator->object().localPosition(), Vec3(0, 0, 0), 1e-6f);  // pose reset
  // The greeting trigger survived SetAnim, so the next frame takes it and leaves cheering.
  Step(kDt);
  EXPECT_EQ(bob.animator->currentState(), "greeting");
}

TEST_F(CharacterTest, AnimationCallsAreTracedWithTheObjectName) {
  Character& bob = MakeCharacter("Bob");
  // Drops whatever was recorded while the character was made, so that index 0 is the first call
  // below.
  trace.clear();
  bob.SetAnim(AnimationType::sadIdle);
  bob.PlayAnim(AnimationType::giving);
  const auto anim = Records("anim");
  // SetAnim records a play followed by a reset of its trigger, and PlayAnim records a trigger:
  // three records at least, in call order.
  ASSERT_GE(anim.size(), 3u);
  EXPECT_EQ(anim[0]["op"], "play");
  EXPECT_EQ(anim[0]["name"], "sadIdle");
  EXPECT_EQ(anim[1]["op"], "reset");
  EXPECT_EQ(anim[2]["op"], "trigger");
  EXPECT_EQ(anim[2]["name"], "giving");
  // Animation records carry the path of the animator's object, the Model child, not that of the
  // character itself.
  for (const auto& r : anim) EXPECT_EQ(r["object"], "Bob/Model");
}

TEST_F(CharacterTest, DelayedTriggerWaitsForScaledTime) {
  Character& bob = MakeCharacter("Bob");
  world.clock().SetTimeScale(0.0f);
  // Runs one frame under the frozen clock first, so the call below already works with a zero time
  // step.
  Step(kDt);
  bob.PlayAnim(AnimationType::cheering, 0.5f);
  // Eight frames are 2 s of unscaled time, four times the delay, yet none of it counts while the
  // scale is 0. Once time runs, the first frame brings 0.25 s of the 0.5 s and the second
  // completes it.
  Step(kDt, 8);
  EXPECT_EQ(bob.animator->currentState(), "idle");
  world.clock().SetTimeScale(1.0f);
  Step(kDt);
  EXPECT_EQ(bob.animator->currentState(), "idle");
  Step(kDt);
  EXPECT_EQ(bob.animator->currentState(), "cheering");
}

TEST_F(CharacterTest, RotateTurnsClockwiseForPositiveAnglesAndFollowsTheSignAtAHalfTurn) {
  struct Case {
    float angle;
    Vec3 halfway;
    Vec3 end;
  };
  // Sine and cosine of 45 degrees, the facing halfway through a quarter turn that starts along +z.
  const float s = std::sqrt(0.5f);
  // Both half turns end facing -z, so only the halfway facing tells them apart: -180 passes
  // through -x and 180 through +x.
  for (const Case c : {Case{-90, {-s, 0, s}, {-1, 0, 0}}, Case{90, {s, 0, s}, {1, 0, 0}},
                       Case{-180, {-1, 0, 0}, {0, 0, -1}}, Case{180, {1, 0, 0}, {0, 0, -1}}}) {
    SCOPED_TRACE(c.angle);
    Character& bob = MakeCharacter("Bob");
    Step(kDt);
    // The turn's first pass runs inside the call and covers 0.25 s of 0.5 s. The halfway facing is
    // therefore checked before another step, and one more step finishes the turn.
    bob.Rotate(c.angle, 0.5f);  // t = 0.5 in the first pass
    EXPECT_VEC3_NEAR(bob.object().forward(), c.halfway, 1e-4f);
    Step(kDt);
    EXPECT_VEC3_NEAR(bob.object().forward(), c.end, 1e-4f);
    bob.object().Destroy();
  }
}

TEST_F(CharacterTest, RotateToAPointTurnsAboutTheVerticalOnly) {
  Character& bob = MakeCharacter("Bob", {1, 0, 1});
  Step(kDt);
  // From (1, 0, 1) the target lies at (0, 5, -4). With the height dropped that is -z, and a
  // duration of one frame lets the turn finish inside the call.
  bob.Rotate(Vec3{1, 5, -3}, 0.25f);
  EXPECT_VEC3_NEAR(bob.object().forward(), Vec3(0, 0, -1), 1e-4f);
  // Turns at once, again ignoring height: the target is at (3, 9, 0) from the character, which
  // leaves +x.
  bob.LookAtY({4, 9, 1});
  EXPECT_VEC3_NEAR(bob.object().forward(), Vec3(1, 0, 0), 1e-4f);
}

TEST_F(CharacterTest, ZeroDurationTurnWhileTimeIsFrozenCompletes) {
  Character& bob = MakeCharacter("Bob");
  world.clock().SetTimeScale(0.0f);
  Step(kDt);
  // Both the frame's time and the duration are zero here, so a plain quotient of the two would be
  // 0/0 and put NaN into the rotation. The turn has to count as complete instead.
  bob.Rotate(90.0f, 0.0f);
  EXPECT_TRUE(engine::IsFinite(bob.object().rotation()));
  EXPECT_VEC3_NEAR(bob.object().forward(), Vec3(1, 0, 0), 1e-5f);
  bob.LookAt(bob.object().position());  // a zero direction keeps the facing
  EXPECT_VEC3_NEAR(bob.object().forward(), Vec3(1, 0, 0), 1e-5f);
}

TEST_F(CharacterTest, HideAllHandItemsSkipsMissingAndDestroyedEntries) {
  actors_test::ErrorCapture errors;
  Character& bob = MakeCharacter("Bob");
  AddItem(bob, "Bag");
  AddItem(bob, "Phone").object().Destroy();
  // The list is now Bag, a destroyed Phone, a null and then Cup. Destroyed and null entries keep
  // their slots, which is why Cup is addressed as index 3 further down.
  bob.handItems.push_back(nullptr);
  AddItem(bob, "Cup");
  Step(kDt);
  bob.HideAllHandItems();
  EXPECT_FALSE(bob.object().Find("Bag")->activeSelf());
  EXPECT_FALSE(bob.object().Find("Cup")->activeSelf());
  // Gaps in handItems are skipped silently, whereas HideAllEmojies logs an error for a missing
  // entry.
  EXPECT_TRUE(errors.lines.empty());
  bob.HandItemSetActive(3, true);
  EXPECT_TRUE(bob.object().Find("Cup")->activeSelf());
}

TEST_F(CharacterTest, DroppedItemFallsToTheGroundWhileTheCharacterWalksOn) {
  world.CreateObject("Ground").AddComponent<engine::PlaneCollider>();
  Character& bob = MakeCharacter("Bob");
  // The way is 4 units long and takes 16 passes: one inside StartMove, three before the drop and
  // twelve after it. The character is thus at z = 1 when the bag leaves its hand and at the end of
  // the way in the last check.
  bob.pathWays.push_back(&MakePath("Way", {{0, 0, 0}, {0, 0, 4}}));
  engine::SceneObject& bag = AddItem(bob, "Bag").object();
  Step(kDt);
  bob.StartMove(0, AnimationType::walking, AnimationType::idle);
  Step(kDt, 3);
  // A copy taken before the drop; the bag's own position changes as it falls.
  const Vec3 dropped = bag.position();
  bob.DropHandItem(0);
  EXPECT_EQ(bag.parent(), nullptr);
  EXPECT_VEC3_NEAR(bag.position(), dropped, 1e-5f);  // world placement kept
  Step(kDt, 12);
  EXPECT_VEC3_NEAR(bag.position(), Vec3(dropped.x, 0, dropped.z), 1e-3f);
  // AddItem gives the item no rigid body, so the one found here came with dropping it. It must
  // have come to rest on the plane, not just be passing through height 0.
  EXPECT_TRUE(bag.GetComponent<engine::RigidBody>()->resting());
  EXPECT_VEC3_NEAR(bob.object().position(), Vec3(0, 0, 4), 1e-4f);
}

TEST_F(CharacterTest, ShowEmojiShowsAndTracesIt) {
  Character& bob = MakeCharacter("Bob");
  engine::SceneObject& happy = world.CreateObject("Happy", &bob.object());
  // Hidden first, so that being active afterwards can only come from ShowEmoji.
  happy.SetActive(false);
  bob.emojies.push_back(&happy);
  trace.clear();
  bob.ShowEmoji(0);
  EXPECT_TRUE(happy.activeSelf());
  const auto emoji = Records("emoji");
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_EQ(emoji[0]["object"], "Bob");
  // The record holds the emoji's own name, not its path below the character.
  EXPECT_EQ(emoji[0]["emoji"], "Happy");
}

TEST_F(CharacterTest, FaultyIndexesAreLoggedAndChangeNothing) {
  Character& bob = MakeCharacter("Bob", {1, 0, 1});
  // pathWays gets a valid entry and a null one, handItems stays empty, and emojies gets a null
  // followed by a real object. The cases can so reach both kinds of fault: an index outside the
  // list and an entry that is missing.
  bob.pathWays.push_back(&MakePath("Way", {{0, 0, 0}, {0, 0, 4}}));
  bob.pathWays.push_back(nullptr);
  engine::SceneObject& sad = world.CreateObject("Sad", &bob.object());
  bob.emojies.push_back(nullptr);
  bob.emojies.push_back(&sad);
  Step(kDt);
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing and get
    // the character as their argument.
    void (*call)(Character&);
    const char* message;
  };
  const Case cases[] = {
      {"walk past the end", [](Character& c) { c.StartMove(2, AnimationType::walking, AnimationType::idle); },
       "Bob: `pathWays[2]` is past the end (2 entries)"},
      {"missing path", [](Character& c) { c.StartRun(1, AnimationType::sadRun, AnimationType::idle); },
       "Bob: `pathWays[1]` is missing or destroyed"},
      {"negative item", [](Character& c) { c.DropHandItem(-1); }, "Bob: `handItems[-1]` is past the end (0 entries)"},
      {"item object", [](Character& c) { EXPECT_EQ(c.HandItem(0), nullptr); }, "Bob: `handItems[0]` is past the end"},
      {"missing emoji", [](Character& c) { c.ShowEmoji(0); }, "Bob: `emojies[0]` is missing or destroyed"},
      {"hide with a missing emoji", [](Character& c) { c.HideAllEmojies(); }, "Bob: `emojies[0]` is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so the count of one line covers that call alone.
    actors_test::ErrorCapture errors;
    c.call(bob);
    ASSERT_EQ(errors.lines.size(), 1u);
    // A substring match, so a case may give just the start of the message.
    EXPECT_NE(errors.lines[0].find(c.message), std::string::npos) << errors.lines[0];
    // A walk begun by mistake would pull the character towards the way, which starts at the
    // origin, and away from (1, 0, 1).
    Step(kDt);
    EXPECT_VEC3_NEAR(bob.object().position(), Vec3(1, 0, 1), 1e-6f);
  }
  EXPECT_FALSE(sad.activeSelf());  // the present emoji was still hidden
}

// --- the character template ---

class CharacterTemplateTest : public actors_test::ActorWorld {
 public:
  // The component types are registered before a template is instantiated, since the loader has to
  // create them from the file. The test framework builds a new fixture for every test, so
  // registration runs again each time and has to bear repetition.
  CharacterTemplateTest() : loader(CROSSROADS_CONTENT_DIR) {
    engine::RegisterEngineComponents();
    crossroads::RegisterActorsComponents();
    world.SetTemplateSource(&loader);
  }
  engine::ContentLoader loader;
};

TEST_F(CharacterTemplateTest, LoadsAPosableFigureWithItsControllerAndEmojis) {
  actors_test::ErrorCapture errors;
  engine::SceneObject* root = loader.InstantiateOrThrow(world, "actors/character.json");
  ASSERT_NE(root, nullptr);
  auto* bob = root->GetComponent<Character>();
  ASSERT_NE(bob, nullptr);
  ASSERT_TRUE(bob->animator);
  EXPECT_EQ(bob->animator->object().name(), "Model");
  for (const char* joint : {"Hips", "Hips/Spine/Chest/Neck/Head", "Hips/Spine/Chest/ArmL/ElbowL/HandL",
                            "Hips/Spine/Chest/ArmR/ElbowR/HandR", "Hips/LegL/KneeL/FootL", "Hips/LegR/KneeR/FootR"}) {
    EXPECT_NE(root->Find(std::string("Model/Body/") + joint), nullptr) << joint;
  }
  // PlayAnim and SetAnim address the controller by these names, so each enum value needs both a
  // state and a trigger.
  for (std::string_view name : EnumNames(AnimationType{})) {
    EXPECT_TRUE(bob->animator->HasState(std::string(name))) << name;
    EXPECT_TRUE(bob->animator->HasTrigger(std::string(name))) << name;
  }
  ASSERT_EQ(bob->emojies.size(), 3u);
  Step(kDt);
  EXPECT_EQ(bob->animator->currentState(), "idle");
  EXPECT_FALSE(bob->emojies[0]->activeSelf());
  bob->ShowEmoji(0);
  Step(kDt, 20);  // the attached emojis do not remove themselves
  EXPECT_TRUE(bob->emojies[0]);
  // The streamed message is evaluated only when the check fails, so lines[0] is not read while the
  // list is empty.
  EXPECT_TRUE(errors.lines.empty()) << errors.lines[0];
}

// The actor's creation step comes before its model's, whose controller is read there.
TEST_F(CharacterTemplateTest, StartAnimPlaysOnceTheModelsControllerIsRead) {
  // Creation steps wait until EndCreation, so startAnim and the controller path, set in between,
  // are in place when they run.
  world.BeginCreation();
  engine::SceneObject& root = world.CreateObject("Ann");
  auto& ann = root.AddComponent<Character>();
  ann.startAnim = AnimationType::sadIdle;
  world.CreateObject("Model", &root).AddComponent<engine::Animator>().controller.path = "animators/character.json";
  world.EndCreation();
  Step(kDt);
  // The test never assigns animator; the character found it on its Model child.
  ASSERT_TRUE(ann.animator);
  EXPECT_EQ(ann.animator->currentState(), "sadIdle");
}

TEST_F(CharacterTemplateTest, ControllerTransitions) {
  struct Case {
    AnimationType trigger;
    float after;          // seconds played
    const char* expected;  // state then
  };
  // Cheering appears twice to catch it both while playing and after it has fallen back to idle.
  // Giving also returns by itself, while defeat and walking hold until something else is
  // triggered.
  const Case cases[] = {
      {AnimationType::cheering, 0.5f, "cheering"}, {AnimationType::cheering, 3.0f, "idle"},
      {AnimationType::giving, 2.5f, "idle"},       {AnimationType::defeat, 5.0f, "defeat"},
      {AnimationType::walking, 5.0f, "walking"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ToString(c.trigger)) + " after " + std::to_string(c.after));
    engine::SceneObject* root = loader.InstantiateOrThrow(world, "actors/character.json");
    Character& bob = *root->GetComponent<Character>();
    Step(kDt);
    bob.PlayAnim(c.trigger);
    // This frame takes the trigger; the frames after it play the state. For 2.5 s the next line
    // runs 10 of them.
    Step(kDt);
    Step(kDt, static_cast<int>(c.after / kDt));
    EXPECT_EQ(bob.animator->currentState(), c.expected);
    root->Destroy();
    Step(kDt);
  }
}

TEST_F(CharacterTemplateTest, StayingStatesIgnoreIdleAndWalksReturnToIt) {
  engine::SceneObject* root = loader.InstantiateOrThrow(world, "actors/character.json");
  Character& bob = *root->GetComponent<Character>();
  // A way this short is walked well within the four frames below, which leaves time for the
  // closing idle trigger to be taken.
  bob.pathWays.push_back(&MakePath("Way", {{0, 0, 0}, {0, 0, 0.5f}}));
  Step(kDt);
  bob.StartMove(0, AnimationType::walking, AnimationType::idle);
  Step(kDt, 4);
  EXPECT_EQ(bob.animator->currentState(), "idle");
  bob.SetAnim(AnimationType::hitAndFall);
  // The trigger is set, but hitAndFall has no way out through it, so twelve frames (3 s) later the
  // state is unchanged.
  bob.PlayAnim(AnimationType::idle);
  Step(kDt, 12);
  EXPECT_EQ(bob.animator->currentState(), "hitAndFall");
}

TEST_F(CharacterTemplateTest, EmojiTemplatesAreBillboardsThatRemoveThemselves) {
  engine::SceneObject& cam = world.CreateObject("Main Camera");
  cam.AddComponent<engine::Camera>();
  // At the same height as the emoji and straight along +z from it, so the facing expected below is
  // exactly (0, 0, 1).
  cam.SetPosition({0, 2, 5});
  for (const char* file : {"actors/emoji_happy.json", "actors/emoji_angry.json", "actors/emoji_sad.json"}) {
    SCOPED_TRACE(file);
    // A Ref turns false once its object is destroyed, which lets the checks below ask about an
    // emoji that has removed itself; a raw pointer would dangle.
    engine::Ref<engine::SceneObject> emoji = world.Instantiate(file, Vec3{0, 2, 0});
    ASSERT_TRUE(emoji);
    const auto* bubble = emoji->GetComponent<crossroads::Bubble>();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->autoDestroy);
    Step(kDt);
    EXPECT_VEC3_NEAR(emoji->forward(), Vec3(0, 0, 1), 1e-5f);  // its face toward the camera
    Step(kDt, 9);                                             // 2.5 s after its first frame
    EXPECT_TRUE(emoji);
    Step(kDt);
    EXPECT_FALSE(emoji);
  }
}

}  // namespace
