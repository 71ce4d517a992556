// Level3's script: the introduction and the answers of its three events, step by step, each
// step its actions and then its one wait.
#include "levels/level3.h"

#include <string>

#include "actors/move_object.h"
#include "actors/scaler.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "engine/world.h"

namespace crossroads {
namespace {

using engine::Vec3;
using engine::WaitReal;
using engine::WaitScaled;

// The dog's controller knows these triggers by exactly these names.
constexpr const char* kAgression = "agression";
constexpr const char* kEat = "eat";
constexpr const char* kRun = "run";

// The components the script drives on a prop; the creation check has made sure they are there.
MoveObject& Mover(const engine::Ref<engine::SceneObject>& prop) { return *prop->GetComponent<MoveObject>(); }
Scaler& ScalerOf(const engine::Ref<engine::SceneObject>& prop) { return *prop->GetComponent<Scaler>(); }
void SetTrigger(const engine::Ref<engine::SceneObject>& prop, const char* trigger) {
  prop->GetComponentInChildren<engine::Animator>()->SetTrigger(trigger);
}

Vec3 Midpoint(const engine::SceneObject& a, const engine::SceneObject& b) { return (a.position() + b.position()) / 2.0f; }

}  // namespace

const LevelNeeds& Level3::Needs() {
  static const LevelNeeds needs{
      .stages = 3,
      .events = 3,
      .characters =
          {
              // The player's character: walks ways 0 to 3; hand items 0 the can it picks up,
              // 1 the lunch bag the sausage comes from.
              {.index = 0, .ways = {{0, "walks"}, {1, "walks"}, {2, "walks"}, {3, "walks"}}, .handItems = 2},
              {.index = 1},  // the kid whose ball is stuck
          },
      // 0 the can, 1 the bin, 2 the litter in the flowerbed, 3 where the dog stands, 4 the
      // sausage, 5 the dog's heart, 6 the dog, 7 the ball, 8 the dog's growl.
      .otherObjects = 9,
  };
  return needs;
}

const std::vector<PropNeeds>& Level3::PropsNeeded() {
  static const std::vector<PropNeeds> needs{
      {.index = 0, .moverWays = 1, .scaler = true},                   // the can flies off, shrinking
      {.index = 2, .scaler = true},                                   // the litter grows in
      {.index = 4, .moverWays = 1, .parent = true},                   // the sausage leaves the bag
      {.index = 6, .moverWays = 1, .triggers = {kAgression, kEat, kRun}},  // the dog
      {.index = 7, .moverWays = 1},                                   // the ball goes over the fence
  };
  return needs;
}

engine::Sequence Level3::StartEventAnim(bool waitFading) {
  using enum AnimationType;
  if (waitFading) co_await WaitReal(1);
  StartStage(curEventId);

  if (curEventId == 0) {
    // The park path: a can lies on the ground, a bin close by.
    SetCamTPSForward(characters[0].get(), Vec3{0, 2, 3});
    characters[0]->StartMove(0, walking, idle);
    co_await WaitScaled(1);

    SetCamTPSRotateAround(characters[0].get(), Vec3{0, 2, 3}, -180, 1);
    co_await WaitScaled(1);

    SetCamFPSForward(characters[0].get(), 0.5f);
    co_await WaitScaled(2);

    Cam::Instance->StartFPSLookAtOther(characters[0].get(), otherObjects[0].get(), 0.5f);
    co_await WaitScaled(2);

    characters[0]->StopMoveOrRun();
    ShowChoose();
  } else if (curEventId == 1) {
    // The lane: a hungry stray dog blocks the way and growls.
    characters[0]->ResetAnimPose();
    SetCamTPSFollow(characters[0].get());
    characters[0]->StartMove(1, walking, idle);
    co_await WaitScaled(2);

    SetCamFPSForward(characters[0].get(), 0.5f);
    co_await WaitScaled(0.5);

    Cam::Instance->StartFPSLookAtOther(characters[0].get(), otherObjects[3].get(), 0.5f);
    SetTrigger(otherObjects[6], kAgression);
    otherObjects[8]->SetActive(true);
    co_await WaitScaled(2);

    characters[0]->LookAtY(otherObjects[3]->position());
    co_await WaitScaled(1);

    ShowChoose();
  } else if (curEventId == 2) {
    // The playground: a kid points up at the ball stuck in the tree.
    characters[0]->ResetAnimPose();
    characters[0]->SetAnim(idle);
    characters[0]->StartMove(3, walking, idle);
    SetCamTPSFollow(characters[0].get());
    co_await WaitScaled(2);

    SetCamFPSForward(characters[0].get(), 0.5f);
    co_await WaitScaled(2);

    Cam::Instance->StartFPSLookAtCharacter(characters[0].get(), characters[1].get(), 0.5f);
    co_await WaitScaled(2);

    characters[0]->StopMoveOrRun();
    characters[1]->PlayAnim(pointing);
    characters[1]->Rotate(-90, 0.2f);
    co_await WaitScaled(1);

    Cam::Instance->StartFPSLookAtOther(characters[0].get(), otherObjects[7].get(), 0.5f);
    co_await WaitScaled(0.5);

    ShowChoose();
  }
}

engine::Sequence Level3::MakeChoose(int id) {
  using enum AnimationType;
  Cam& cam = *Cam::Instance;
  if (curEventId == 0) {
    if (id == 0) {
      // Picks the can up and drops it in the bin.
      cam.SetPositionAndRotation(Vec3{88.5f, 2, 59}, Vec3{0, 0, 0});
      cam.StartLookAtCharacter(characters[0].get());
      characters[0]->ChangePos(Vec3{-0.4f, 0, 0.7f});
      characters[0]->SetAnim(takingItem);
      co_await WaitScaled(1.5);

      otherObjects[0]->SetActive(false);
      characters[0]->HandItemSetActive(0, true);
      co_await WaitScaled(3);

      characters[0]->Rotate(otherObjects[1]->position(), 0.2f);
      co_await WaitScaled(0.5);

      characters[0]->DropHandItem(0);
      characters[0]->PlayAnim(idle);
      co_await WaitScaled(3);
    } else {
      // Kicks it into the flowerbed, and is pleased with the shot.
      cam.SetPositionAndRotation(Vec3{88.5f, 2, 50}, Vec3{0, 0, 0});
      cam.LookAt(otherObjects[0].get());
      characters[0]->SetAnim(kicking2);
      characters[0]->ChangePos(Vec3{0.4f, 0, -2});
      co_await WaitScaled(0.8);

      Mover(otherObjects[0]).MoveWay(0);
      ScalerOf(otherObjects[0]).Scale(0.5f);
      co_await WaitScaled(0.2);

      otherObjects[2]->SetActive(true);
      ScalerOf(otherObjects[2]).Scale();
      co_await WaitScaled(0.6);

      Game::Instance->EmojiHappy(characters[0].get());
      characters[0]->PlayAnim(cheering);
      co_await WaitScaled(3);
    }
    NextEvent();
  } else if (curEventId == 1) {
    if (id == 0) {
      // Throws the dog a sausage from its lunch bag: the dog eats and calms down.
      cam.SetPositionAndRotation(Vec3{56, 2, 124}, Vec3{0, 0, 0});
      cam.LookAt(Midpoint(characters[0]->object(), *otherObjects[3]));
      characters[0]->HandItemSetActive(1, true);
      characters[0]->SetAnim(throwObject);
      characters[0]->SetRotation(134);
      co_await WaitScaled(0.5);

      otherObjects[4]->SetParent(nullptr, true);
      Mover(otherObjects[4]).MoveWay(0);
      co_await WaitScaled(0.5);

      SetTrigger(otherObjects[6], kEat);
      co_await WaitScaled(1);

      otherObjects[5]->SetActive(true);
      co_await WaitScaled(1);

      characters[0]->StartMove(2, walking, cheering);
      co_await WaitScaled(1);

      co_await WaitScaled(4);
    } else {
      // Roars at the dog, which runs off hungry.
      cam.SetPositionAndRotation(Vec3{64, 1, 122}, Vec3{0, 0, 0});
      cam.LookAt(Midpoint(characters[0]->object(), *otherObjects[3]));
      characters[0]->SetAnim(roar);
      characters[0]->ChangePos(Vec3{0, 0.1f, 0});
      co_await WaitScaled(3);

      Mover(otherObjects[6]).MoveWay(0);
      SetTrigger(otherObjects[6], kRun);
      co_await WaitScaled(1);

      characters[0]->PlayAnim(victory);
      Game::Instance->EmojiHappy(characters[0].get());
      co_await WaitScaled(4);
    }
    NextEvent();
  } else if (curEventId == 2) {
    if (id == 0) {
      // Climbs on the crate, reaches the ball and hands it back.
      characters[0]->SetPosition(64.4f, 1, 50.3f);
      characters[0]->SetRotation(50);
      characters[0]->SetAnim(bracing);
      cam.SetPositionAndLookAtCharacter(Vec3{61, 2, 44}, characters[0].get());
      co_await WaitScaled(1);

      Fade::Instance->Fading();
      co_await WaitReal(1);

      characters[0]->SetPosition(64, 0.1f, 50);
      characters[0]->LookAtY(characters[1]->object().position());
      characters[0]->SetAnim(victory2);
      characters[1]->SetAnim(idle);
      characters[1]->LookAtY(characters[0]->object().position());
      const engine::SceneObject& kid = characters[1]->object();
      otherObjects[7]->SetPosition(kid.position() + engine::Rotate(kid.rotation(), Vec3{0, 0.5f, 0.2f}));
      otherObjects[7]->SetRotation(engine::Euler(0, 22, 0));
      Game::Instance->EmojiHappy(characters[1].get());
      cam.object().SetPosition(Vec3{60, 2, 47});
      cam.LookAt(Midpoint(characters[0]->object(), kid));
      co_await WaitScaled(3);
    } else {
      // Kicks the tree: the ball drops out over the fence and is gone.
      characters[0]->SetPosition(64, 0, 50.3f);
      characters[0]->SetRotation(140);
      characters[0]->SetAnim(kicking);
      cam.object().SetPosition(Vec3{62, 1.2f, 48});
      cam.LookAt(otherObjects[7].get());
      co_await WaitScaled(1);

      Mover(otherObjects[7]).MoveWay(0);
      co_await WaitScaled(1);

      Fade::Instance->Fading();
      co_await WaitReal(1);

      characters[0]->SetPosition(64, 0.1f, 50);
      characters[0]->LookAtY(characters[1]->object().position());
      characters[0]->SetAnim(victory2);
      characters[1]->SetAnim(sadIdle);
      characters[1]->LookAtY(characters[0]->object().position());
      Game::Instance->EmojiHappy(characters[0].get());
      Game::Instance->EmojiSad(characters[1].get());
      otherObjects[7]->SetActive(false);
      cam.object().SetPosition(Vec3{60, 2, 47});
      cam.LookAt(Midpoint(characters[0]->object(), characters[1]->object()) + Vec3{0, 1, 0});
      co_await WaitScaled(3);
    }
    Game::Instance->EndLevel();
  }
}

}  // namespace crossroads
