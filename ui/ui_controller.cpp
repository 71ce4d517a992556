/*
 * Runs the level's on-screen flow: stage banner and marks, two answer buttons, and the openings of
 * two panels. An answer round goes from ShowChooseButtons through a chain of sequences that ends
 * by setting canChoose; Choose_BtnClick uses that flag up, passes the answer to Game and starts
 * the closing sequence. Sequences outlive the call that starts them, so they test their references
 * again after a wait. Other classes reach the live controller through Instance, which is null
 * before OnCreate and after OnRemove.
 */
#include "ui/ui_controller.h"

#include "engine/animator.h"
#include "engine/content.h"  // the field codecs for Describe
#include "engine/log.h"
#include "engine/math.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "ui/character_panel.h"
#include "ui/upgrades.h"

namespace crossroads {

UIController* UIController::Instance = nullptr;

namespace {

constexpr int kStageEntries = 3;

// The caption must be a Text on the button's child 0. If any link is missing, the error names the
// button and the old caption stays.
void SetCaption(engine::SceneObject* button, const std::string& caption) {
  engine::SceneObject* label = button ? button->Child(0) : nullptr;
  auto* text = label ? label->GetComponent<engine::Text>() : nullptr;
  if (!text) {
    engine::Log::Error("ui", std::string("answer button ") + (button ? button->Path() : "(none)") +
                                 " has no caption Text on its child 0");
    return;
  }
  text->text = caption;
}

}  // namespace

void UIController::OnCreate() { Instance = this; }

void UIController::OnRemove() {
  // Clears the pointer only if it is still this object's, so a controller created before this one
  // is removed stays registered.
  if (Instance == this) Instance = nullptr;
}

void UIController::OnFirstFrame() {
  NextStage(0);
  const int level = Game::Instance ? Game::Instance->level() : 0;
  // Levels count from 0, so level 0 reads "LEVEL 1", as does a scene with no Game.
  if (levelText) levelText->text = "LEVEL " + std::to_string(level + 1);
}

// Entries before id get their completion mark and entry id alone has "stage" set. With id 2,
// entries 0 and 1 are marked and entry 2 is current; with id 3 all are marked and none is current.
void UIController::NextStage(int id) {
  if (world().trace().Enabled()) world().trace().Record("stage", {{"id", id}});
  if (stageInfo) stageInfo->SetActive(true);
  for (int i = 0; i < kStageEntries; ++i) {
    engine::SceneObject* entry = stages ? stages->Child(i) : nullptr;
    if (!entry) continue;
    if (auto* animator = entry->GetComponent<engine::Animator>()) animator->SetBool("stage", i == id);
    // Completion marks are never hidden again within the scene.
    if (i < id) {
      if (engine::SceneObject* mark = entry->Child(1)) mark->SetActive(true);
    }
  }
  StartSequence(NextStageAnim());
}

engine::Sequence UIController::NextStageAnim() {
  co_await engine::WaitScaled(1.5);
  if (stageInfo) {
    if (auto* animator = stageInfo->GetComponent<engine::Animator>()) animator->SetTrigger("hide");
  }
  // Leaves the "hide" animation half a second before the banner is switched off, 2 scaled seconds
  // after the start in total.
  co_await engine::WaitScaled(0.5);
  if (stageInfo) stageInfo->SetActive(false);
}

void UIController::ShowChooseButtons(const std::string& a, const std::string& b) {
  SetCaption(chooseButton1.get(), a);
  SetCaption(chooseButton2.get(), b);
  StartSequence(ShowChooseBtnsAnim());
}

engine::Sequence UIController::ShowChooseBtnsAnim() {
  if (chooseButton1) chooseButton1->SetActive(true);
  if (chooseButton2) {
    chooseButton2->SetActive(true);
    // The second button starts growing 0.25 s after the first, so it is shrunk to nothing here;
    // otherwise it would show at its earlier scale during the wait.
    chooseButton2->SetLocalScale(engine::Vec3{0.0f});
  }
  StartSequence(ChooseBtnSetActiveAnim(chooseButton1, true));
  co_await engine::WaitReal(0.25);
  StartSequence(ChooseBtnSetActiveAnim(chooseButton2, true));
  canChoose = true;  // while the second button is still growing
}

// Moves t by one fixed step per frame. With a step of 0.02, t gains about 0.067 a pass and the
// change takes about 15 frames, however long each frame lasts.
engine::Sequence UIController::ChooseBtnSetActiveAnim(engine::Ref<engine::SceneObject> btn, bool show) {
  float t = 0.0f;
  const float duration = 0.3f;
  for (;;) {
    // By the fixed step: the buttons animate while game time is frozen.
    t = engine::Clamp01(t + world().clock().fixedStep() / duration);
    if (!btn) co_return;
    btn->SetLocalScale(show ? engine::Lerp(engine::Vec3{0.0f}, engine::Vec3{1.0f}, t)
                            : engine::Lerp(engine::Vec3{1.0f}, engine::Vec3{0.0f}, t));
    // Waiting before the end test gives the final scale a frame of its own before a shrunken
    // button is switched off.
    co_await engine::WaitFrame();
    if (t >= 1.0f) break;
  }
  if (!show && btn) btn->SetActive(false);
}

void UIController::Choose_BtnClick(int id) {
  // Recorded before the test, so refused taps also appear in the trace, with accepted false.
  if (world().trace().Enabled()) world().trace().Record("tap", {{"answer", id}, {"accepted", canChoose}});
  if (!canChoose) return;
  // Cleared before Game is called, so a second tap, even one arriving during that call, is refused
  // until the next presentation sets the flag again.
  canChoose = false;
  if (Game::Instance) {
    Game::Instance->OnChoose_BtnClick(id);
  } else {
    engine::Log::Error("ui", "an answer was tapped with no Game in the scene");
  }
  StartSequence(Choose_BtnClickAnim(id));
}

// Id 0 means the first button and any other value the second. The other button vanishes at once,
// while the chosen one stays for 3 real seconds and then shrinks.
engine::Sequence UIController::Choose_BtnClickAnim(int id) {
  engine::Ref<engine::SceneObject> chosen = id == 0 ? chooseButton1 : chooseButton2;
  engine::Ref<engine::SceneObject> other = id == 0 ? chooseButton2 : chooseButton1;
  if (other) other->SetActive(false);
  co_await engine::WaitReal(3.0);
  StartSequence(ChooseBtnSetActiveAnim(chosen, false));
}

void UIController::ShowUpgradePanel() {
  if (upgradePanel) upgradePanel->SetActive(true);
}

// The panel closes even when no Upgrades exists to take the item.
void UIController::OnUpgrade_BtnClick() {
  if (upgradePanel) upgradePanel->SetActive(false);
  if (Upgrades::Instance) {
    Upgrades::Instance->GetUpgrade();
  } else {
    engine::Log::Error("ui", "the upgrade was taken with no Upgrades in the scene");
  }
}

void UIController::ShowCharacterPanel() {
  if (characterPanel) {
    characterPanel->Init();
  } else {
    engine::Log::Error("ui", object().Path() + ": UIController: no `characterPanel` to open");
  }
}

void UIController::Describe(engine::Schema<UIController>& schema) {
  schema.Field("levelText", &UIController::levelText)
      .Field("chooseButton1", &UIController::chooseButton1)
      .Field("chooseButton2", &UIController::chooseButton2)
      .Field("upgradePanel", &UIController::upgradePanel)
      .Field("stages", &UIController::stages)
      .Field("stageInfo", &UIController::stageInfo)
      .Field("characterPanel", &UIController::characterPanel)
      .Op("Choose_BtnClick", &UIController::Choose_BtnClick)
      .Op("OnUpgrade_BtnClick", &UIController::OnUpgrade_BtnClick)
      .Op("ShowUpgradePanel", &UIController::ShowUpgradePanel)
      .Op("ShowCharacterPanel", &UIController::ShowCharacterPanel)
      .Op("NextStage", &UIController::NextStage);
}

}  // namespace crossroads
