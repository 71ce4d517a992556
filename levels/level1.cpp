// Level1's script: the introduction and the answers of its three events, step by step, each
// step its actions and then its one wait.
#include "levels/level1.h"

#include "engine/world.h"

namespace crossroads {
namespace {

using engine::Vec3;
using engine::WaitReal;
using engine::WaitScaled;

}  // namespace

const LevelNeeds& Level1::Needs() {
  static const LevelNeeds needs{
      .stages = 3,
      .events = 3,
      .characters =
          {
              // The player's character: walks ways 0 to 2, runs way 3 with the bag; hand items
              // 0 phone (filming), 1 the bag, 2 the gift, 3 the rubbish, 4 phone (calling).
              {.index = 0, .ways = {{0, "walks"}, {1, "walks"}, {2, "walks"}, {3, "runs"}}, .handItems = 5, .emojis = 1},
              {.index = 1},                                  // met in the park
              {.index = 2, .handItems = 2, .emojis = 1},     // the bullied kid
              {.index = 3},                                  // the two bullies
              {.index = 4},
              {.index = 5},                                  // the two who come to help
              {.index = 6},
              {.index = 7},                                  // the robbed stall keeper
              {.index = 8, .ways = {{0, "runs"}}, .handItems = 1, .emojis = 1},  // the thief
          },
      .camPoses = {{.event = 2, .camPos = 3, .camRotation = 3}},
  };
  return needs;
}

engine::Sequence Level1::StartEventAnim(bool waitFading) {
  using enum AnimationType;
  if (waitFading) co_await WaitReal(1);
  StartStage(curEventId);

  if (curEventId == 0) {
    // The park: the player's character walks up to someone sitting alone.
    SetCamTPSForward(characters[0].get(), Vec3{0, 2, 3});
    characters[0]->StartMove(0, walking, idle);
    co_await WaitScaled(1);

    SetCamTPSRotateAround(characters[0].get(), Vec3{0, 2, 3}, -180, 1);
    co_await WaitScaled(1);

    SetCamFPSForward(characters[0].get(), 0.5f);
    co_await WaitScaled(2);

    SetCamFPSLookAt(characters[0].get(), characters[1].get(), 0.5f);
    co_await WaitScaled(2.5);

    characters[0]->LookAt(characters[1]->object().position());
    ShowChoose();
  } else if (curEventId == 1) {
    // The street: two bullies corner a kid, who looks for help.
    SetCamTPSFollow(characters[0].get());
    characters[0]->HideAllHandItems();
    characters[0]->StartMove(1, walking, idle);
    co_await WaitScaled(2);

    SetCamFPSForward(characters[0].get(), 0.5f);
    co_await WaitScaled(2);

    SetCamFPSLookAt(characters[0].get(), characters[2].get(), 0.5f);
    characters[2]->ShowEmoji(0);
    co_await WaitScaled(2);

    ShowChoose();
  } else if (curEventId == 2) {
    // The market: a thief runs off with a stall keeper's bag, straight toward the player.
    SetCamTPSFollow(characters[0].get());
    characters[0]->HideAllHandItems();
    characters[0]->StartMove(2, walking, idle);
    characters[8]->StartRun(0, runningWithBag, idle);
    Game::Instance->EmojiAngry(characters[7].get(), 1.3f);
    characters[7]->LookAt(characters[8]->object().position());
    co_await WaitScaled(2);

    characters[8]->ShowEmoji(0);
    SetCamFPSLookAt(characters[0].get(), characters[8].get(), 0.5f);
    co_await WaitScaled(4);

    characters[0]->StopMoveOrRun();
    characters[0]->SetAnim(idle);
    characters[0]->LookAt(characters[8]->object().position());
    SetCamPosAndRotation(1, 1, 0.5f);
    co_await WaitScaled(0.5);

    SetCamLookAt(characters[8].get());
    co_await WaitScaled(1);

    // The whole scene stands still while the two buttons are up.
    world().clock().SetTimeScale(0);
    ShowChoose();
  }
}

engine::Sequence Level1::MakeChoose(int id) {
  using enum AnimationType;
  // No frame wait here: the first step runs inside the tap.
  if (curEventId == 0) {
    if (id == 0) {
      // Shares the lunch.
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[1].get(), 0.5f);
      characters[0]->PlayAnim(giving);
      characters[1]->PlayAnim(cheering, 1.2f);
      characters[0]->HandItemSetActive(2, true);
      co_await WaitScaled(1.2);

      Game::Instance->EmojiHappy(characters[1].get());
      characters[0]->HideAllHandItems();
      co_await WaitScaled(3.8);
    } else {
      // Hands over the empty wrapper.
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[1].get(), 0.5f);
      characters[0]->PlayAnim(giving);
      characters[1]->PlayAnim(sadIdle, 1.2f);
      characters[0]->HandItemSetActive(3, true);
      co_await WaitScaled(1.2);

      Game::Instance->EmojiSad(characters[1].get());
      characters[0]->HideAllHandItems();
      co_await WaitScaled(3.8);
    }
    NextEvent();
  } else if (curEventId == 1) {
    if (id == 0) {
      // Calls for help: the two helpers come, the bullies give up, the kid gets the bag back.
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[2].get(), Vec3{1, 2, -2}, 0.5f);
      characters[0]->HandItemSetActive(4, true);
      characters[0]->PlayAnim(phoneCall);
      co_await WaitScaled(7);

      Fade::Instance->Fading();
      characters[2]->HandItemSetActive(0, false);
      characters[2]->HandItemSetActive(1, true);
      co_await WaitReal(1);

      characters[2]->PlayAnim(cheering);
      Game::Instance->EmojiHappy(characters[2].get());
      characters[3]->PlayAnim(defeat);
      characters[4]->PlayAnim(defeat);
      characters[5]->object().SetActive(true);
      characters[6]->object().SetActive(true);
      co_await WaitScaled(3);
    } else {
      // Films it: the bullies make off with the bag.
      Cam::Instance->SetChoosePosition(characters[0].get(), characters[2].get(), Vec3{1, 2, -2}, 0.5f);
      characters[0]->HandItemSetActive(0, true);
      characters[0]->PlayAnim(video);
      co_await WaitScaled(3);

      Fade::Instance->Fading();
      characters[2]->HandItemSetActive(0, false);
      co_await WaitReal(0.5);

      characters[2]->PlayAnim(crying);
      Game::Instance->EmojiSad(characters[2].get());
      characters[3]->object().SetActive(false);
      characters[4]->object().SetActive(false);
      co_await WaitScaled(5);
    }
    NextEvent();
  } else if (curEventId == 2) {
    // Either way the thief is tripped and the bag picked up.
    world().clock().SetTimeScale(1);
    characters[0]->PlayAnim(legSweep);
    co_await WaitScaled(0.7);

    characters[8]->StopMoveOrRun();
    characters[8]->PlayAnim(tripping);
    characters[8]->DropHandItem(0);
    characters[0]->SetRotation(180);
    co_await WaitScaled(2);

    characters[0]->PlayAnim(pickingUp);
    co_await WaitScaled(1.3);

    characters[8]->HandItemSetActive(0, false);
    characters[0]->HandItemSetActive(1, true);
    co_await WaitScaled(2);

    if (id == 0) {
      // Gives the bag back.
      Fade::Instance->Fading();
      co_await WaitReal(0.5);

      SetCamPosAndRotation(2, 2);
      characters[7]->SetRotation(135);
      characters[7]->SetAnim(cheering);
      Game::Instance->EmojiHappy(characters[7].get());
      characters[0]->SetPosition(38.2f, 0, 38.3f);
      characters[0]->SetRotation(-45);
      characters[0]->SetAnim(idle);
      co_await WaitScaled(3);
    } else {
      // Keeps it and runs.
      characters[0]->ShowEmoji(0);
      characters[0]->StartRun(3, runningWithBag, idle);
      SetCamLookAt(characters[0].get());
      co_await WaitScaled(3);

      Fade::Instance->Fading();
      co_await WaitReal(0.5);

      SetCamPosAndRotation(0, 0);
      Game::Instance->EmojiSad(characters[7].get());
      co_await WaitScaled(3);
    }
    Game::Instance->EndLevel();
  }
}

}  // namespace crossroads
