// Level5's script: the introduction and the answers of its three events, step by step, each
// step its actions and then its one wait.
#include "levels/level5.h"

#include "engine/world.h"

namespace crossroads {
namespace {

using engine::Vec3;
using engine::WaitReal;
using engine::WaitScaled;

// Both the start of event 1 and its answers frame the counter from here.
constexpr Vec3 kCounterShot{6.15f, 1.5f, 21.5f};
constexpr Vec3 kCounterShotAngles{15, 52, 0};

}  // namespace

const LevelNeeds& Level5::Needs() {
  static const LevelNeeds needs{
      .stages = 3,
      .events = 3,
      .characters =
          {
              // The player's character: walks way 0 to the queue, runs way 1 to the window;
              // hand items 0 the balloon, 1 the coins.
              {.index = 0, .ways = {{0, "walks"}, {1, "runs"}}, .handItems = 2},
              {.index = 1},                                           // the woman in the queue
              {.index = 2, .ways = {{0, "runs"}}},                    // the boy at the window
              {.index = 3, .handItems = 2},                           // the balloon seller
              {.index = 4, .ways = {{0, "runs"}}, .handItems = 2},    // the kid: balloon, tissue
              {.index = 5, .ways = {{0, "walks"}}, .handItems = 1},   // the woman: her phone
              {.index = 6, .ways = {{0, "walks"}, {1, "walks"}}},     // the waiter
              {.index = 7},                                           // the manager
              {.index = 8},                                           // the police officer
          },
      // 0 what the player's character came for, 1 the greeting, 2 the kid's wish, 3 the
      // waiter's word, 4 the change on the table, 5 the woman's thanks, 6 and 7 her dismay.
      .otherObjects = 8,
  };
  return needs;
}

engine::Sequence Level5::StartEventAnim(bool waitFading) {
  using enum AnimationType;
  if (waitFading) co_await WaitReal(1);
  StartStage(curEventId);
  Cam& cam = *Cam::Instance;

  if (curEventId == 0) {
    // The park: a queue at the ice-cream van, a boy already at the window.
    SetCamTPSFollow(characters[0].get());
    characters[0]->StartMove(0, walking, idle);
    co_await WaitScaled(1);

    otherObjects[0]->SetActive(true);
    co_await WaitScaled(3);

    otherObjects[0]->SetActive(false);
    SetCamFPSForward(characters[0].get(), 0.5f);
    co_await WaitScaled(1);

    SetCamFPSLookAt(characters[0].get(), characters[2].get(), 0.5f);
    co_await WaitScaled(1);

    ShowChoose();
  } else if (curEventId == 1) {
    // The balloon stall: the seller hands over a balloon, and a kid points at it.
    cam.SetPositionAndRotation(kCounterShot, kCounterShotAngles);
    characters[0]->SetPosition(7.8f, 0, 23.5f);
    characters[0]->SetRotation(90);
    characters[0]->SetAnim(giving);
    co_await WaitScaled(1);

    characters[3]->HandItemSetActive(0, false);
    characters[0]->HandItemSetActive(0, true);
    co_await WaitScaled(2);

    characters[0]->Rotate(-90, 0.5f);
    cam.StartLookAtCharacter(characters[4].get(), 0.5f);
    characters[4]->PlayAnim(pointing);
    co_await WaitScaled(0.5);

    otherObjects[2]->SetActive(true);
    ShowChoose();
  } else if (curEventId == 2) {
    // The café terrace: the waiter puts a woman's change down on the wrong table.
    characters[0]->HideAllHandItems();
    characters[0]->SetPosition(14, 0.2f, -60);
    characters[0]->SetRotation(-160);
    characters[0]->SetAnim(idle);
    cam.SetPositionAndRotation(Vec3{13.5f, 2, -58}, Vec3{10, 180, 0});
    co_await WaitScaled(2);

    characters[6]->StartMove(0, walking, giving);
    cam.StartLookAtCharacter(characters[6].get(), 0.5f);
    co_await WaitScaled(2);

    otherObjects[3]->SetActive(true);
    co_await WaitScaled(1);

    otherObjects[4]->SetActive(true);
    co_await WaitScaled(1);

    otherObjects[3]->SetActive(false);
    characters[6]->StartMove(1, walking, giving);
    co_await WaitScaled(0.5);

    // From its own eyes: the money, the woman at the rail, the money again.
    cam.SetPositionAndRotation(Vec3{13, 2, -60}, Vec3{40, 200, 0}, 0.5f);
    co_await WaitScaled(1.5);

    cam.SetPositionAndRotation(Vec3{13, 2, -60}, Vec3{10, 170, 0}, 0.5f);
    co_await WaitScaled(1.5);

    cam.SetPositionAndRotation(Vec3{13, 2, -60}, Vec3{40, 200, 0}, 0.5f);
    co_await WaitScaled(0.5);

    ShowChoose();
  }
}

engine::Sequence Level5::MakeChoose(int id) {
  using enum AnimationType;
  Cam& cam = *Cam::Instance;

  if (curEventId == 0) {
    if (id == 0) {
      // Joins the queue and says hello: the woman greets back, the boy makes room.
      characters[0]->ChangePos(Vec3{0, 0, 2});
      characters[0]->LookAtY(characters[1]->object().position());
      cam.SetChoosePosition(characters[0].get(), characters[1].get(), Vec3{-0.5f, 2, -2}, 0.5f);
      characters[0]->PlayAnim(greeting);
      co_await WaitScaled(1);

      characters[1]->Rotate(90, 0.5f);
      co_await WaitScaled(0.5);

      characters[1]->PlayAnim(greeting);
      otherObjects[1]->SetActive(true);
      characters[2]->Rotate(-45, 0.5f);
      characters[2]->PlayAnim(idle);
      co_await WaitScaled(3);

      otherObjects[1]->SetActive(false);
      co_await WaitScaled(1);
    } else {
      // Dashes to the window and shoves the boy away, pleased with itself.
      cam.SetPositionAndRotation(Vec3{5, 2, 55}, Vec3{0, 0, 0});
      cam.StartLookAtCharacter(characters[0].get());
      characters[0]->StartRun(1, treadmillRunning, push);
      co_await WaitScaled(1);

      characters[1]->LookAtY(characters[0]->object().position());
      cam.StartLookAtCharacter(characters[2].get(), 0.5f);
      co_await WaitScaled(0.5);

      characters[2]->StartRun(0, hitAndFall, idle);
      co_await WaitScaled(0.3);

      characters[0]->PlayAnim(idle);
      co_await WaitScaled(0.5);

      Game::Instance->EmojiHappy(characters[0].get());
      characters[0]->PlayAnim(victory2);
      characters[1]->PlayAnim(angry2);
      Game::Instance->EmojiAngry(characters[1].get());
      co_await WaitScaled(3);
    }
    NextEvent();
  } else if (curEventId == 1) {
    // Both answers buy a second balloon first; the answer is whom it is for.
    // The player's character turns back to the seller...
    otherObjects[2]->SetActive(false);
    characters[0]->Rotate(90, 0.5f);
    cam.SetPositionAndRotation(kCounterShot, kCounterShotAngles);
    co_await WaitScaled(0.5);

    // ...hands over its coins...
    characters[0]->HandItemSetActive(0, false);
    characters[0]->HandItemSetActive(1, true);
    characters[0]->PlayAnim(giving);
    characters[3]->PlayAnim(giving);
    co_await WaitScaled(1);

    characters[0]->HandItemSetActive(1, false);
    characters[3]->HandItemSetActive(1, true);
    co_await WaitScaled(2);

    // ...gets a second balloon...
    characters[3]->HandItemSetActive(0, true);
    characters[3]->HandItemSetActive(1, false);
    characters[0]->PlayAnim(giving);
    characters[3]->PlayAnim(giving);
    co_await WaitScaled(1);

    characters[0]->HandItemSetActive(0, true);
    characters[3]->HandItemSetActive(0, false);
    co_await WaitScaled(2);

    // ...and holds it out towards the kid...
    characters[0]->Rotate(-90, 0.5f);
    cam.StartLookAtCharacter(characters[4].get(), 0.5f);
    co_await WaitScaled(1);

    characters[0]->PlayAnim(givingItem);
    co_await WaitScaled(0.3);

    if (id == 0) {
      // ...for the kid, who cheers.
      characters[0]->HandItemSetActive(0, false);
      characters[4]->HandItemSetActive(0, true);
      characters[4]->PlayAnim(cheering);
      Game::Instance->EmojiHappy(characters[4].get());
      co_await WaitScaled(3);
    } else {
      // ...kept: the kid wipes its tears and runs off.
      Game::Instance->EmojiSad(characters[4].get());
      Game::Instance->EmojiHappy(characters[0].get());
      characters[4]->HandItemSetActive(1, true);
      co_await WaitScaled(1.5);

      characters[4]->StartRun(0, sadRun, idle);
      co_await WaitScaled(2);
    }
    NextEvent();
  } else if (curEventId == 2) {
    if (id == 0) {
      // Calls her over: she takes her change with thanks.
      cam.SetPositionAndRotation(Vec3{12.5f, 2, -58}, Vec3{10, 170, 0});
      cam.StartLookAtCharacter(characters[5].get(), 0.5f);
      co_await WaitScaled(0.5);

      otherObjects[5]->SetActive(true);
      characters[5]->StartMove(0, walking, giving);
      co_await WaitScaled(2);

      otherObjects[5]->SetActive(false);
      otherObjects[4]->SetActive(false);
      co_await WaitScaled(2);
    } else {
      // Pockets it.
      characters[0]->SetPosition(12.45f, 0.2f, -60.4f);
      characters[0]->SetRotation(150);
      characters[0]->SetAnim(giving);
      co_await WaitScaled(1.2);

      otherObjects[4]->SetActive(false);
      co_await WaitScaled(0.8);

      Fade::Instance->Fading();
      co_await WaitReal(1);

      // She misses her change and calls for help.
      characters[0]->SetPosition(14, 0.2f, -60);
      characters[0]->SetRotation(-160);
      characters[0]->SetAnim(idle);
      characters[5]->SetAnim(idle);
      characters[5]->Rotate(180, 0.5f);
      cam.SetPositionAndRotation(Vec3{13.5f, 2, -57}, Vec3{10, 170, 0});
      cam.StartLookAtCharacter(characters[5].get(), 0.5f);
      co_await WaitScaled(0.5);

      characters[5]->PlayAnim(arguing);
      co_await WaitScaled(1);

      otherObjects[6]->SetActive(true);
      co_await WaitScaled(1);

      otherObjects[7]->SetActive(true);
      co_await WaitScaled(1);

      characters[5]->HandItemSetActive(0, true);
      characters[5]->PlayAnim(phoneCall);
      co_await WaitScaled(5);

      Fade::Instance->Fading();
      co_await WaitReal(1);

      // The waiter takes the blame; the player's character walks off, delighted.
      characters[0]->SetPosition(11.5f, 0, -64.5f);
      characters[6]->SetPosition(10, 0.2f, -56);
      characters[0]->SetRotation(-90);
      characters[6]->SetRotation(90);
      characters[6]->SetAnim(defeat);
      Game::Instance->EmojiAngry(characters[6].get());
      characters[7]->object().SetActive(true);
      characters[8]->object().SetActive(true);
      cam.SetPositionAndRotation(Vec3{6.5f, 2, -62.7f}, Vec3{0, 0, 0});
      cam.LookAt(&characters[6]->object());
      co_await WaitScaled(2);

      cam.StartLookAtCharacter(characters[0].get(), 0.5f);
      characters[0]->SetAnim(cheering);
      co_await WaitScaled(0.5);

      Game::Instance->EmojiHappy(characters[0].get());
      co_await WaitScaled(3);
    }
    Game::Instance->EndLevel();
  }
}

}  // namespace crossroads
