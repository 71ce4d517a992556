// Level: the data-driven level controller. Its events are authored records: a delay before the
// answers appear, the two captions, and an action list per answer. At its first-frame step it
// waits the current event's delay (scaled time) and offers the captions through Game; OnChoose
// runs the action list of the answer it is told.
//
// LevelLink: the glue an event-list level template needs to join the game's loop, since action
// lists reach only objects of their own template: it clears the fade the reload left behind,
// forwards each answer taken on the HUD to the shown Level (after the answer's beat), and lets
// action lists move the game to the next stage or end the level.
#pragma once

#include <string>
#include <vector>

#include "engine/action_list.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/sequence.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

class Level : public engine::Component {
 public:
  using OnEndChoose = engine::ActionList;

  struct Event {
    float castSceneTime = 0.0f;  // scaled seconds before the answers appear
    std::string choose1;
    std::string choose2;
    OnEndChoose onEndChoose1;
    OnEndChoose onEndChoose2;
    static void Describe(engine::Schema<Event>& schema);
  };

  static Level* Instance;

  // Authored.
  std::vector<Event> events;

  int curEventId = 0;

  // Runs the current event's action list for answer `id` (0 first button, 1 second).
  void OnChoose(int id);

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnRemove() override;

  static void Describe(engine::Schema<Level>& schema);

 private:
  void StartNextEvent();
  engine::Sequence EventTimer();
};

class LevelLink : public engine::Component {
 public:
  // Authored: the level's controllers in play order; an answer goes to the first one shown.
  std::vector<engine::Ref<Level>> controllers;
  // Scaled seconds between a tap and the answer's action list (the answer's consequence).
  float answerTime = 2.0f;

  // Bindable from action lists.
  void NextStage();  // full fade, then Game.NextStage
  void EndLevel();   // Game.EndLevel

  void OnFirstFrame() override;
  void OnRemove() override;

  static void Describe(engine::Schema<LevelLink>& schema);

 private:
  void OnChooseClick();
  engine::Sequence AnswerAnim(int id);
  bool subscribed_ = false;
};

}  // namespace crossroads
