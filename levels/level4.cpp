// Level4's script: the introduction and the answers of its three events, step by step, each
// step its actions and then its one wait.
#include "levels/level4.h"

#include <string>

#include "actors/move_object.h"
#include "engine/log.h"
#include "engine/world.h"

namespace crossroads {
namespace {

using engine::Vec3;
using engine::WaitReal;
using engine::WaitScaled;

// The offset of the follow shots: high and far behind, so the whole bus is in the picture.
constexpr Vec3 kBehindTheBus{0, 3, -5};

// The mover of a prop; the creation check has made sure it is there.
MoveObject& Mover(const engine::Ref<engine::SceneObject>& prop) { return *prop->GetComponent<MoveObject>(); }

}  // namespace

const LevelNeeds& Level4::Needs() {
  static const LevelNeeds needs{
      .stages = 3,
      .events = 3,
      .characters =
          {
              {.index = 0},                                  // the driver, riding the bus
              {.index = 1, .ways = {{0, "walks"}}},          // the man at the stop
              // The old man at the crossing: walks up (way 0), crosses (way 1); hand item 0 his
              // shopping bag, which he drops.
              {.index = 2, .ways = {{0, "walks"}, {1, "walks"}}, .handItems = 1},
          },
      // 0 the bus, 1 the seat the man is put on, 2 the puddle's splash, 3 the bus's stop lamp.
      .otherObjects = 4,
  };
  return needs;
}

const std::vector<PropNeeds>& Level4::PropsNeeded() {
  // The bus travels ways 1 to 8 (way 0 is its authored start).
  static const std::vector<PropNeeds> needs{{.index = 0, .moverWays = 9}};
  return needs;
}

engine::Sequence Level4::StartEventAnim(bool waitFading) {
  using enum AnimationType;
  if (waitFading) co_await WaitReal(1);
  StartStage(curEventId);
  Cam& cam = *Cam::Instance;

  if (curEventId == 0) {
    // Elm Street: the bus rolls up towards a stop where a man is waiting.
    cam.StartTPSFollow(characters[0].get(), kBehindTheBus);
    co_await WaitScaled(2);

    cam.SetPositionAndRotation(Vec3{32, 2, 139}, Vec3{15, 125, 0}, 0.5f);
    co_await WaitScaled(0.5);

    ShowChoose();
  } else if (curEventId == 1) {
    // Mill Road: an old man with his shopping comes up to the zebra crossing.
    otherObjects[3]->SetActive(false);
    characters[1]->object().SetActive(false);
    cam.StartTPSFollow(characters[0].get(), kBehindTheBus);
    Mover(otherObjects[0]).MoveWay(4);
    characters[2]->StartMove(0, oldManWalk, oldManIdle);
    co_await WaitScaled(3);

    cam.SetPositionAndRotation(Vec3{67, 2, -5}, Vec3{0, 0, 0});
    cam.StartLookAtCharacter(characters[0].get());
    co_await WaitScaled(2);

    characters[2]->Rotate(-45, 0.3f);
    co_await WaitScaled(0.5);

    ShowChoose();
  } else if (curEventId == 2) {
    // The end of the shift, late: the last stop is to the right, the stadium to the left.
    cam.StartTPSFollow(characters[0].get(), kBehindTheBus);
    // The new speed counts from the first segment of the next way.
    Mover(otherObjects[0]).SetSpeed(5);
    Mover(otherObjects[0]).MoveWay(6);
    co_await WaitScaled(1);

    cam.SetPositionAndRotation(Vec3{58, 10, 44}, Vec3{20, -125, 0}, 0.5f);
    co_await WaitScaled(1.5);

    ShowChoose();
  }
}

engine::Sequence Level4::MakeChoose(int id) {
  using enum AnimationType;
  Cam& cam = *Cam::Instance;

  if (curEventId == 0) {
    if (id == 0) {
      // Stops for him: he gets on, glad, and rides along.
      cam.SetPositionAndRotation(Vec3{48, 2, 142}, Vec3{0, 0, 0});
      cam.StartLookAtCharacter(characters[1].get());
      Mover(otherObjects[0]).MoveWay(1);
      co_await WaitScaled(1);

      characters[1]->StartMove(0, walking, idle);
      co_await WaitScaled(2.5);

      Game::Instance->EmojiHappy(characters[1].get());
      co_await WaitScaled(2);

      Fade::Instance->Fading();
      co_await WaitReal(1);

      // Seated at the seat's origin, he turns and travels with the bus from now on.
      engine::SceneObject& passenger = characters[1]->object();
      passenger.SetParent(otherObjects[1].get());
      passenger.SetLocalPosition(Vec3{0, 0, 0});
      passenger.SetLocalRotation(engine::Identity());
      characters[1]->SetAnim(sitting2);
      Mover(otherObjects[0]).MoveWay(2);
      co_await WaitScaled(3);
    } else {
      // Drives past: the puddle soaks him.
      Mover(otherObjects[0]).MoveWay(3);
      cam.SetPositionAndRotation(Vec3{34, 2, 130}, Vec3{0, 65, 0});
      co_await WaitScaled(0.5);

      otherObjects[2]->SetActive(true);
      characters[1]->PlayAnim(surprised);
      co_await WaitScaled(1);

      Game::Instance->EmojiAngry(characters[1].get());
      characters[1]->LookAtY(otherObjects[0]->position());
      characters[1]->PlayAnim(angry);
      cam.StartLookAtCharacter(characters[0].get(), 1.5f);
      co_await WaitScaled(3);
    }
    NextEvent();
  } else if (curEventId == 1) {
    if (id == 0) {
      // Waits: he crosses in his own time, then the bus goes on.
      characters[2]->StartMove(1, oldManWalk, oldManIdle);
      co_await WaitScaled(5);

      Mover(otherObjects[0]).MoveWay(5);
      co_await WaitScaled(3);
    } else {
      // Drives on: he jumps back and drops his shopping.
      cam.StartStatic();
      Mover(otherObjects[0]).MoveWay(5);
      characters[2]->Rotate(135, 0.3f);
      characters[2]->DropHandItem(0);
      co_await WaitScaled(0.5);

      characters[2]->PlayAnim(angry);
      Game::Instance->EmojiAngry(characters[2].get());
      co_await WaitScaled(3);
    }
    NextEvent();
  } else if (curEventId == 2) {
    if (id == 0) {
      // Finishes the route to the last stop.
      Fade::Instance->Fading();
      co_await WaitReal(1);

      Mover(otherObjects[0]).MoveWay(8);
      cam.SetPositionAndRotation(Vec3{59, 4, 37}, Vec3{0, 65, 0});
      cam.StartLookAtCharacter(characters[0].get());
      co_await WaitScaled(3);
    } else {
      // Turns off to the stadium and leaves the bus there to cheer at the match.
      Mover(otherObjects[0]).MoveWay(7);
      co_await WaitScaled(1.5);

      Fade::Instance->Fading();
      co_await WaitReal(1);

      characters[0]->object().SetParent(nullptr, true);
      characters[0]->SetPosition(32, 0, 23);
      characters[0]->SetAnim(cheering);
      Game::Instance->EmojiHappy(characters[0].get());
      characters[0]->SetRotation(90);
      cam.SetPositionAndRotation(Vec3{35, 2, 26}, Vec3{0, 65, 0});
      cam.StartLookAtCharacter(characters[0].get());
      co_await WaitScaled(3);
    }
    Game::Instance->EndLevel();
  }
}

}  // namespace crossroads
