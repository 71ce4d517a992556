/*
 * Carries one story level from scene load to the next reload. Creation turns the saved level
 * number into a level template and a character, and the buttons then feed answers into the choice
 * meter. The sign of that meter decides the verdict when EndLevel runs. The ending is a chain of
 * sequences that stops at the upgrade reveal or the character panel and goes on when
 * EndLevelAfterUpgrade or EndLevelAfterNewCharacter is called. Its final step stores the next
 * level number before asking for the reload, since the next Game starts from the store alone.
 */
#include "game/game.h"

#include <algorithm>

#include "actors/character.h"
#include "engine/content.h"  // the field codecs for Describe
#include "engine/log.h"
#include "engine/world.h"
#include "game/saved_progress.h"
#include "ui/fade.h"
#include "ui/status.h"
#include "ui/ui_controller.h"
#include "ui/upgrade_character.h"
#include "ui/upgrades.h"

namespace crossroads {

Game* Game::Instance = nullptr;

namespace {

// The neighbours Game calls are preconditions of the main scene; a missing one is reported
// and the call skipped rather than crashing.
template <class T>
T* Need(T* instance, const char* name) {
  if (!instance) engine::Log::Error("game", std::string("no ") + name + " in the main scene");
  return instance;
}

}  // namespace

engine::SceneObject* Game::levelObject() const { return levelObject_.get(); }

void Game::OnCreate() {
  // Set before InitLevel, so that code running while the level template is instantiated already
  // finds this Game.
  Instance = this;
  InitLevel();
}

void Game::InitLevel() {
  level_ = saved::ReadLevel(world().prefs());
  if (levels.empty()) {
    engine::Log::Error("content", object().Path() + ": Game: `levels` is empty (no level to play)");
  } else {
    const int count = static_cast<int>(levels.size());
    // The templates repeat once the story outruns them: with 3 templates, level 7 plays index 1.
    const int index = level_ % count;  // level_ is never negative here
    levelObject_ = world().Instantiate(levels[static_cast<std::size_t>(index)].path);
  }
  // Level 13 is character 2 at character level 3 (13 / 5 and 13 % 5). Both are set even when there
  // is no template to play.
  characterLevel_ = level_ % saved::kLevelsPerCharacter;
  characterId_ = level_ / saved::kLevelsPerCharacter;
}

void Game::OnFirstFrame() {
  // Sends the story's level number, not the template index, so a repeated template still reports
  // as a separate level.
  world().analytics().SendProgression(engine::ProgressionStatus::start, std::to_string(level_));
}

void Game::OnRemove() {
  // The check keeps a Game that has since registered itself from being cleared by the removal of
  // an older one.
  if (Instance == this) Instance = nullptr;
}

void Game::ShowChooseButtons(const std::string& choose1, const std::string& choose2) {
  if (world().trace().Enabled()) world().trace().Record("choices", {{"choose1", choose1}, {"choose2", choose2}});
  if (auto* ui = Need(UIController::Instance, "UIController")) ui->ShowChooseButtons(choose1, choose2);
}

// Id 0 is the good answer and another id counts as bad. Late answers weigh most: two good ones at
// stages 0 and 1 give 0.6, and a bad one at stage 2 then brings the meter to -0.4.
float Game::MeterStep(int stage, int id) {
  const float size = stage <= 0 ? 0.2f : stage == 1 ? 0.4f : 1.0f;
  return id == 0 ? size : -size;
}

void Game::OnChoose_BtnClick(int id) {
  // The id and the count change before the handlers run, so a handler that reads chooseId or
  // answersTaken sees this answer.
  chooseId_ = id;
  ++answersTaken_;
  OnChooseClick.Invoke();
  // The stage the handlers leave behind selects the step.
  chooseGood = std::clamp(chooseGood + MeterStep(curStage, id), -1.0f, 1.0f);
  if (world().trace().Enabled()) {
    world().trace().Record("meter", {{"answer", id}, {"stage", curStage}, {"value", chooseGood}});
  }
  if (auto* status = Need(Status::Instance, "Status")) status->SetValue(chooseGood);
}

void Game::NextStage() {
  ++curStage;
  if (auto* ui = Need(UIController::Instance, "UIController")) ui->NextStage(curStage);
  StartSequence(NextStageAnim());
}

engine::Sequence Game::NextStageAnim() {
  co_await engine::WaitReal(1.0);
  if (auto* status = Need(Status::Instance, "Status")) status->Hide();
}

// Call once per level, as each call advances curStage and starts its own ending chain. The event
// sent is complete for a good and a bad verdict alike.
void Game::EndLevel() {
  StartSequence(EndLevelAnim());
  world().analytics().SendProgression(engine::ProgressionStatus::complete, std::to_string(level_));
}

engine::Sequence Game::EndLevelAnim() {
  ++curStage;
  if (auto* ui = Need(UIController::Instance, "UIController")) ui->NextStage(curStage);
  // Booked before the waits, while the level number is saved at the very end of the chain. Closing
  // the game in between therefore replays this level with its verdict already on record, a case
  // BookLevel handles. A meter of exactly 0 counts as bad.
  saved::BookLevel(world().prefs(), characterId_, characterLevel_, chooseGood > 0.0f);
  co_await engine::WaitScaled(3.0);
  // Character levels 0 to 3 each have an upgrade slot; level 4 is the character's last and leads
  // to the character panel.
  if (characterLevel_ <= 3) {
    StartSequence(UpgradeAnim());
  } else {
    StartSequence(NewCharacterAnim());
  }
}

engine::Sequence Game::UpgradeAnim() {
  if (auto* fade = Need(Fade::Instance, "Fade")) fade->Fading();
  co_await engine::WaitReal(1.0);
  // Applies the same test as the booking, so the reveal agrees with the stored verdict as long as
  // no answer arrives in between.
  if (auto* upgrades = Need(Upgrades::Instance, "Upgrades")) upgrades->ShowUpgrade(chooseGood > 0.0f);
  if (auto* upgradeCharacter = Need(UpgradeCharacter::Instance, "UpgradeCharacter")) upgradeCharacter->Init();
}

engine::Sequence Game::NewCharacterAnim() {
  if (auto* fade = Need(Fade::Instance, "Fade")) fade->Fading();
  co_await engine::WaitReal(1.0);
  if (auto* ui = Need(UIController::Instance, "UIController")) ui->ShowCharacterPanel();
}

void Game::EndLevelAfterUpgrade() { StartSequence(NextLevelAnim(true)); }

void Game::EndLevelAfterNewCharacter() { StartSequence(NextLevelAnim(false)); }

engine::Sequence Game::NextLevelAnim(bool afterUpgrade) {
  if (afterUpgrade) co_await engine::WaitScaled(3.0);
  if (auto* fade = Need(Fade::Instance, "Fade")) fade->FadingIn();
  co_await engine::WaitReal(1.0);
  // Must come before the reload request: the Game created by the reload reads this key in
  // InitLevel.
  world().prefs().SetInt(saved::kLevelKey, level_ + 1);  // level_ is at most the story's last level
  world().RequestReload(0);
}

// Returns nullptr when there is no character or the template fails to instantiate, so callers must
// check before using the result.
engine::SceneObject* Game::SpawnEmoji(const engine::TemplateRef& emoji, Character* character, const char* kind) {
  if (!character) {
    engine::Log::Error("game", std::string("emoji ") + kind + " for no character");
    return nullptr;
  }
  const engine::Vec3 at = character->object().position() + engine::Vec3{0.0f, 2.0f, 0.0f};
  engine::SceneObject* spawned = world().Instantiate(emoji.path, at);
  if (spawned && world().trace().Enabled()) {
    world().trace().Record("emoji", {{"emoji", kind}, {"object", &character->object()}, {"spawned", true}, {"position", at}});
  }
  return spawned;
}

void Game::EmojiHappy(Character* character) { SpawnEmoji(emojiHappy, character, "Happy"); }

void Game::EmojiAngry(Character* character) { SpawnEmoji(emojiAngry, character, "Angry"); }

void Game::EmojiAngry(Character* character, float scale) {
  if (engine::SceneObject* spawned = SpawnEmoji(emojiAngry, character, "Angry")) {
    // Multiplies the scale the template came with, so 1.3 gives an emoji 30 percent larger than
    // authored.
    spawned->SetLocalScale(spawned->localScale() * scale);
  }
}

void Game::EmojiSad(Character* character) { SpawnEmoji(emojiSad, character, "Sad"); }

void Game::Describe(engine::Schema<Game>& schema) {
  // The strings are the names by which content refers to these members; renaming one breaks the
  // content that uses it.
  schema.Field("levels", &Game::levels)
      .Field("emojiHappy", &Game::emojiHappy)
      .Field("emojiAngry", &Game::emojiAngry)
      .Field("emojiSad", &Game::emojiSad)
      .Op("OnChoose_BtnClick", &Game::OnChoose_BtnClick)
      .Op("NextStage", &Game::NextStage)
      .Op("EndLevel", &Game::EndLevel)
      .Op("EndLevelAfterUpgrade", &Game::EndLevelAfterUpgrade)
      .Op("EndLevelAfterNewCharacter", &Game::EndLevelAfterNewCharacter);
}

}  // namespace crossroads
