// Level2's script: the introduction and the answers of its three events, step by step, each
// step its actions and then its one wait.
#include "levels/level2.h"

#include <string>

#include "actors/move_object.h"
#include "engine/log.h"
#include "engine/world.h"

namespace crossroads {
namespace {

using engine::Vec3;
using engine::WaitReal;
using engine::WaitScaled;

// The mover of a prop; the creation check has made sure it is there.
MoveObject& Mover(const engine::Ref<engine::SceneObject>& prop) { return *prop->GetComponent<MoveObject>(); }

}  // namespace

const LevelNeeds& Level2::Needs() {
  static const LevelNeeds needs{
      .stages = 3,
      .events = 3,
      .characters =
          {
              // The player's character: walks ways 0 to 3.
              {.index = 0, .ways = {{0, "walks"}, {1, "walks"}, {2, "walks"}, {3, "walks"}}},
              {.index = 1},  // the two kids on the pitch
              {.index = 2},
              // The girl with the papers: walks way 0, runs way 1 in the rain; hand items 0 the
              // papers she drops, 1 the soaked page she reads.
              {.index = 3, .ways = {{0, "walks"}, {1, "runs"}}, .handItems = 2},
              {.index = 4},  // the boy with the kart
          },
      // 0 the ball, 1 the papers on the ground, 2 the kart's seat, 3 the kart, 4 the rain
      // cloud, 5 the rain.
      .otherObjects = 6,
  };
  return needs;
}

const std::vector<PropNeeds>& Level2::PropsNeeded() {
  static const std::vector<PropNeeds> needs{
      {.index = 0, .moverWays = 3},  // the ball: rolls out, is passed back, is booted away
      {.index = 3, .moverWays = 1},  // the kart rolls off
  };
  return needs;
}

engine::Sequence Level2::StartEventAnim(bool waitFading) {
  using enum AnimationType;
  if (waitFading) co_await WaitReal(1);
  StartStage(curEventId);

  if (curEventId == 0) {
    // By the pitch: the kids' ball rolls out to the player's character.
    SetCamTPSForward(characters[0].get(), Vec3{0, 2, 3});
    characters[0]->StartMove(0, walking, idle);
    co_await WaitScaled(1);

    SetCamTPSRotateAround(characters[0].get(), Vec3{0, 2, 3}, -180, 1);
    co_await WaitScaled(1);

    SetCamFPSForward(characters[0].get(), 0.5f);
    co_await WaitScaled(1);

    Mover(otherObjects[0]).MoveWay(0);
    co_await WaitScaled(0.3);

    Cam::Instance->StartFPSLookAtOther(characters[0].get(), otherObjects[0].get(), 0.5f);
    co_await WaitScaled(2.2);

    ShowChoose();
  } else if (curEventId == 1) {
    // The street: a girl hurrying to school drops her papers right in front of the player.
    characters[0]->SetAnim(walking);
    SetCamTPSFollow(characters[0].get());
    characters[0]->StartMove(1, walking, idle);
    characters[3]->StartMove(0, walking, idle);
    co_await WaitScaled(2);

    SetCamFPSForward(characters[0].get(), 0.5f);
    co_await WaitScaled(0.5);

    SetCamFPSLookAt(characters[0].get(), characters[3].get(), 0.5f);
    co_await WaitScaled(1.5);

    characters[3]->DropHandItem(0);
    characters[3]->StopMoveOrRun();
    characters[3]->LookAtY(characters[3]->HandItem(0)->position());
    characters[3]->ChangePos(Vec3{0, 0, -0.5f});
    Cam::Instance->StartFPSLookAtOther(characters[0].get(), characters[3]->HandItem(0), 0.5f);
    co_await WaitScaled(0.2);

    otherObjects[1]->SetActive(true);
    co_await WaitScaled(0.3);

    characters[3]->PlayAnim(collect);
    co_await WaitScaled(1);

    ShowChoose();
  } else if (curEventId == 2) {
    // The hill: a boy sits by his kart at the top, the road below. The player's character is
    // shown again in case it walked off in the rain.
    characters[0]->object().SetActive(true);
    characters[0]->StartMove(2, walking, idle);
    SetCamTPSFollow(characters[0].get());
    co_await WaitScaled(2);

    SetCamFPSForward(characters[0].get(), 0.5f);
    co_await WaitScaled(0.5);

    Cam::Instance->StartFPSLookAtOther(characters[0].get(), otherObjects[2].get(), 0.5f);
    co_await WaitScaled(2);

    characters[0]->StopMoveOrRun();
    co_await WaitScaled(0.5);

    ShowChoose();
  }
}

engine::Sequence Level2::MakeChoose(int id) {
  using enum AnimationType;
  if (curEventId == 0) {
    const Vec3 ball = otherObjects[0]->position();
    if (id == 0) {
      // Passes it back gently: the kids cheer.
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[1].get(), Vec3{3, 1, -1.5f}, 0.5f);
      characters[0]->object().SetPosition(ball + Vec3{1, 0, 0});
      characters[0]->PlayAnim(soccerPass);
      co_await WaitScaled(0.5);

      Mover(otherObjects[0]).SetSpeed(5);
      Mover(otherObjects[0]).MoveWay(1);
      co_await WaitScaled(1);

      characters[1]->PlayAnim(cheering);
      characters[2]->PlayAnim(cheering);
      Game::Instance->EmojiHappy(characters[1].get());
      Game::Instance->EmojiHappy(characters[2].get());
      co_await WaitScaled(3);
    } else {
      // Boots it over the fence: the kids are left without their ball.
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[1].get(), Vec3{3, 1, -1.5f}, 0.5f);
      characters[0]->object().SetPosition(ball + Vec3{0.7f, 0, 0});
      characters[0]->PlayAnim(soccerPassLeft);
      co_await WaitScaled(0.4);

      Mover(otherObjects[0]).SetSpeed(40);
      Mover(otherObjects[0]).MoveWay(2);
      co_await WaitScaled(0.5);

      characters[1]->PlayAnim(sadIdle);
      characters[2]->PlayAnim(sadIdle);
      Game::Instance->EmojiSad(characters[1].get());
      Game::Instance->EmojiSad(characters[2].get());
      co_await WaitScaled(3);
    }
    NextEvent();
  } else if (curEventId == 1) {
    if (id == 0) {
      // Helps gather the papers: she makes it to school with all of them.
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[3].get(), Vec3{-2, 1, 2}, 0.5f);
      characters[0]->PlayAnim(collect);
      co_await WaitScaled(3);

      Fade::Instance->Fading();
      co_await WaitReal(1);

      characters[3]->SetAnim(cheering);
      characters[3]->LookAt(characters[0]->object().position());
      characters[0]->SetAnim(idle);
      characters[0]->SetPosition(-62.7f, 0, -96.7f);
      Game::Instance->EmojiHappy(characters[3].get());
      otherObjects[1]->SetActive(false);
      characters[3]->HideAllHandItems();
      characters[0]->LookAt(characters[3]->object().position());
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[3].get(), Vec3{-3, 2, -3}, 0.5f);
      co_await WaitScaled(3);
    } else {
      // Steps over them and walks on: the rain soaks her papers and she runs off.
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[3].get(), Vec3{-3, 1, 3}, 0.5f);
      characters[0]->ChangePos(Vec3{0, 0, 0.5f});
      characters[0]->PlayAnim(puttingDown);
      co_await WaitScaled(3);

      Fade::Instance->Fading();
      co_await WaitReal(1);

      Cam::Instance->SetChoosePosition(characters[0].get(), characters[3].get(), Vec3{-3, 2, 3}, 0.5f);
      otherObjects[1]->SetActive(false);
      characters[0]->object().SetActive(false);
      characters[3]->SetAnim(reading);
      characters[3]->HandItemSetActive(1, true);
      co_await WaitScaled(2);

      otherObjects[4]->SetActive(true);
      co_await WaitScaled(2);

      characters[3]->StartRun(1, runningWithBag, sadIdle);
      characters[3]->HandItemSetActive(1, false);
      Cam::Instance->SetPositionAndLookAtCharacter(Vec3{-61, 2, -90}, characters[3].get(), 0.5f);
      otherObjects[5]->SetActive(true);
      co_await WaitScaled(1.4);

      Game::Instance->EmojiSad(characters[3].get());
      co_await WaitScaled(3);
    }
    NextEvent();
  } else if (curEventId == 2) {
    if (id == 0) {
      // Walks over and warns him off the road: he is cross, but stays safe.
      Cam::Instance->StartFPSLookAtCharacter(characters[0].get(), characters[4].get(), 0.5f);
      co_await WaitScaled(0.75);

      characters[0]->StartMove(3, walking, yelling);
      co_await WaitScaled(3);

      characters[0]->LookAt(characters[4]->object().position());
      characters[4]->LookAt(characters[0]->object().position());
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[4].get(), Vec3{2, 2, -3}, 1);
      co_await WaitScaled(5);

      characters[4]->PlayAnim(sadIdle);
      Game::Instance->EmojiSad(characters[4].get());
      co_await WaitScaled(3);
    } else {
      // Lets off the kart's brake for a laugh: the kart rolls off down the hill without him.
      characters[0]->SetPosition(78.4f, 0, 76.4f);
      characters[0]->SetRotation(-120);
      characters[0]->SetAnim(handBrake);
      SetCamTPSFollow(characters[0].get());
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[4].get(), Vec3{0, 2, -3}, 0.5f);
      co_await WaitScaled(5);

      Mover(otherObjects[3]).MoveWay(0);
      Cam::Instance->StartLookAtOther(otherObjects[3].get(), 2);
      co_await WaitScaled(4);

      characters[4]->LookAtY(characters[0]->object().position());
      Cam::Instance->StartLookAtCharacter(characters[0].get(), 0.5f);
      co_await WaitScaled(0.5);

      characters[4]->PlayAnim(sadIdle);
      Game::Instance->EmojiSad(characters[4].get());
      co_await WaitScaled(3);
    }
    Game::Instance->EndLevel();
  }
}

}  // namespace crossroads
