/*
 * Turns authored event records into captions on the HUD and runs the action list of the chosen
 * answer. Level waits out an event's delay and hands the captions to Game; the tap comes back
 * through Game's OnChooseClick to LevelLink, which passes it to an active Level after answerTime.
 * That action list can then call LevelLink's NextStage or EndLevel to move the game on.
 */
#include "levels/level.h"

#include "engine/content.h"  // the field codecs for Describe
#include "engine/log.h"
#include "engine/world.h"
#include "game/game.h"
#include "ui/fade.h"

namespace crossroads {

Level* Level::Instance = nullptr;

void Level::Event::Describe(engine::Schema<Event>& schema) {
  schema.Field("castSceneTime", &Event::castSceneTime)
      .Field("choose1", &Event::choose1)
      .Field("choose2", &Event::choose2)
      .Field("onEndChoose1", &Event::onEndChoose1)
      .Field("onEndChoose2", &Event::onEndChoose2);
}

void Level::OnCreate() { Instance = this; }

void Level::OnRemove() {
  if (Instance == this) Instance = nullptr;
}

void Level::OnFirstFrame() { StartSequence(EventTimer()); }

void Level::StartNextEvent() { StartSequence(EventTimer()); }

engine::Sequence Level::EventTimer() {
  // The sign is tested before `events` is indexed, as the cast would turn a negative id into a
  // huge index.
  if (curEventId < 0 || curEventId >= static_cast<int>(events.size())) {
    engine::Log::Error("level", object().Path() + ": Level: no event " + std::to_string(curEventId) + " in `events`");
    co_return;
  }
  co_await engine::WaitScaled(events[static_cast<std::size_t>(curEventId)].castSceneTime);
  // Looked up again: the record in play is the one at curEventId now.
  if (curEventId < 0 || curEventId >= static_cast<int>(events.size())) co_return;
  // The reference is taken only after the wait, so a change to `events` in the meantime cannot
  // leave it dangling.
  const Event& event = events[static_cast<std::size_t>(curEventId)];
  if (Game::Instance) {
    Game::Instance->ShowChooseButtons(event.choose1, event.choose2);
  } else {
    engine::Log::Error("level", object().Path() + ": Level: no Game to show the answers");
  }
}

void Level::OnChoose(int id) {
  if (curEventId < 0 || curEventId >= static_cast<int>(events.size())) {
    engine::Log::Error("level", object().Path() + ": Level: no event " + std::to_string(curEventId) + " in `events`");
    return;
  }
  const Event& event = events[static_cast<std::size_t>(curEventId)];
  // Another id runs no action list and reports nothing.
  if (id == 0) {
    event.onEndChoose1.Invoke();
  } else if (id == 1) {
    event.onEndChoose2.Invoke();
  }
}

void Level::Describe(engine::Schema<Level>& schema) {
  schema.Field("events", &Level::events).Op("OnChoose", &Level::OnChoose);
}

// --- LevelLink ---

void LevelLink::OnFirstFrame() {
  // The main scene starts black and, after a reload, frozen: clear it and let time run.
  if (Fade::Instance) Fade::Instance->FadingOut();
  if (Game::Instance) {
    Game::Instance->OnChooseClick.Add(this, &LevelLink::OnChooseClick);
    // Lets OnRemove skip the removal when nothing was added.
    subscribed_ = true;
  } else {
    engine::Log::Error("level", object().Path() + ": LevelLink: no Game to take the answers from");
  }
}

void LevelLink::OnRemove() {
  // At a reload Game may be gone before this link.
  if (subscribed_ && Game::Instance) Game::Instance->OnChooseClick.Remove(this, &LevelLink::OnChooseClick);
  subscribed_ = false;
}

void LevelLink::OnChooseClick() {
  // The id is passed by value into the sequence, so a later tap during the wait cannot change
  // which answer this one delivers.
  if (Game::Instance) StartSequence(AnswerAnim(Game::Instance->chooseId()));
}

engine::Sequence LevelLink::AnswerAnim(int id) {
  co_await engine::WaitScaled(answerTime);
  for (const engine::Ref<Level>& controller : controllers) {
    // Checked after the wait, so the answer goes to the first controller active by then; empty
    // references are passed over.
    if (controller && controller->object().ActiveInHierarchy()) {
      controller->OnChoose(id);
      co_return;
    }
  }
  engine::Log::Error("level", object().Path() + ": LevelLink: no shown Level to take answer " + std::to_string(id));
}

void LevelLink::NextStage() {
  // Game::NextStage starts no fade itself, so it is started here.
  if (Fade::Instance) Fade::Instance->Fading();
  if (Game::Instance) Game::Instance->NextStage();
}

void LevelLink::EndLevel() {
  // No fade here: Game starts one after its own three-second wait, in UpgradeAnim or
  // NewCharacterAnim.
  if (Game::Instance) Game::Instance->EndLevel();
}

void LevelLink::Describe(engine::Schema<LevelLink>& schema) {
  schema.Field("controllers", &LevelLink::controllers)
      .Field("answerTime", &LevelLink::answerTime)
      .Op("NextStage", &LevelLink::NextStage)
      .Op("EndLevel", &LevelLink::EndLevel);
}

}  // namespace crossroads
