/*
 * Shows one gallery entry as a good or bad result and passes its button press on to Game.
 * SetComplete and Complete both go through Show and differ only in whether the print is animated.
 * Unlock reveals the button, and the first press of it ends the level.
 */
#include "ui/new_character.h"

#include "engine/animator.h"
#include "engine/content.h"  // the field codecs for Describe
#include "engine/math.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"

namespace crossroads {

void NewCharacter::SetComplete(bool good) { Show(good, false); }

void NewCharacter::Complete(bool good) { Show(good, true); }

void NewCharacter::Show(bool good, bool animatePrint) {
  if (bg) {
    bg->object().SetActive(true);
    bg->sprite = good ? bgGood : bgBad;
  }
  // Each reference is checked on its own, so an entry without a background still gets its print.
  if (printObj) {
    printObj->SetActive(true);
    if (animatePrint) {
      if (auto* animator = printObj->GetComponent<engine::Animator>()) animator->Play("print");
    }
    // Tilted in the plane of the interface, one way for good, the other for bad.
    printObj->SetRotation(engine::Euler(0.0f, 0.0f, good ? 10.0f : -10.0f));
  }
  if (printImg) printImg->sprite = good ? printGood : printBad;
}

void NewCharacter::Unlock() {
  if (btn) btn->SetActive(true);
}

void NewCharacter::Btn_OnClick() {
  // Nothing in this class resets the flag, so a second click cannot end the level again.
  if (btnClick) return;
  btnClick = true;
  if (Game::Instance) Game::Instance->EndLevelAfterNewCharacter();
}

void NewCharacter::Describe(engine::Schema<NewCharacter>& schema) {
  schema.Field("bg", &NewCharacter::bg)
      .Field("bgGood", &NewCharacter::bgGood)
      .Field("bgBad", &NewCharacter::bgBad)
      .Field("printObj", &NewCharacter::printObj)
      .Field("printImg", &NewCharacter::printImg)
      .Field("printGood", &NewCharacter::printGood)
      .Field("printBad", &NewCharacter::printBad)
      .Field("btn", &NewCharacter::btn)
      .Op("Btn_OnClick", &NewCharacter::Btn_OnClick);
}

}  // namespace crossroads
