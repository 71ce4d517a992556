// The scripted level frame: everything a scripted level controller (Level1 to Level5) carries
// around its own script: the authored lists, the Event record, the subscription to Game, the
// event counter, the stage switch and the camera wrappers. It is written once as a class
// template and stamped out per level:
//
//   class Level1 : public LevelFrame<Level1, kLevel1Frame> { ... the script ... };
//
// Every stamp is a class of its own (LevelFrame<Level1, ...> and LevelFrame<Level2, ...> are
// unrelated types, each with its own nested Event), so the levels share no base class; the
// options turn off what a level lacks: the otherObjects field, the camera poses of Event and
// the wrappers that read them are not there at all (using them does not compile), and the
// answer's opening frame wait is the frame's, not the script's. The script supplies
// StartEventAnim(waitFading), MakeChoose(id) and the content it needs (LevelNeeds), which the
// frame checks at the creation step so that a short template fails with one clear message
// instead of mid-play.
#pragma once

#include <string>
#include <vector>

#include "actors/character.h"
#include "camera/cam.h"
#include "engine/component.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/scene_object.h"
#include "engine/sequence.h"
#include "engine/world.h"
#include "game/game.h"
#include "levels/prop_needs.h"
#include "ui/fade.h"

namespace engine {
template <class T>
class Schema;
}

namespace crossroads {

// What sets one level's frame apart from another's.
struct LevelFrameOptions {
  bool otherObjects = false;     // the authored list of further props
  bool eventCamPoses = false;    // Event has camPos/camRotation; the pose wrappers exist
  bool lookWrappers = false;     // SetCamLookAt, SetCamFPSForward, SetCamFPSLookAt (both forms)
  bool answerFrameWait = false;  // the answer's first actions run on the frame after the tap
};

// What a level's script needs of its template, by the constant indexes it uses. Every listed
// character must be present; the highest index also sets how long `characters` must be.
struct CharacterNeeds {
  struct Way {
    int id;
    const char* use;  // "walks" or "runs", for the message
  };
  int index = 0;
  std::vector<Way> ways;
  int handItems = 0;  // hand items 0 .. handItems-1
  int emojis = 0;     // emojis 0 .. emojis-1
};

struct LevelNeeds {
  struct CamPoses {
    int event;
    int camPos;       // camPos 0 .. camPos-1
    int camRotation;  // camRotation 0 .. camRotation-1
  };
  int stages = 0;
  int events = 0;  // each with both captions
  std::vector<CharacterNeeds> characters;
  int otherObjects = 0;
  std::vector<CamPoses> camPoses;
};

namespace level_frame_detail {

template <bool Present>
struct OtherObjectsField {};
template <>
struct OtherObjectsField<true> {
  std::vector<engine::Ref<engine::SceneObject>> otherObjects;
};

template <bool Present>
struct CamPoseFields {};
template <>
struct CamPoseFields<true> {
  std::vector<engine::Vec3> camPos;       // camera positions of the event
  std::vector<engine::Vec3> camRotation;  // camera orientations, Euler degrees
};

// What the check of a template reads of one Event record.
struct EventView {
  const std::string* choose1;
  const std::string* choose2;
  int camPos;       // entries of camPos (0 for a level without camera poses)
  int camRotation;
};

// The first entry of the template that the script needs but lacks, as "where: what is wrong"
// (e.g. "characters[8] (Thief): `pathWays[0]` is missing (the script runs way 0)"); empty
// when the template has all of it. `otherObjects` is nullptr for a level without the list.
std::string FindMissing(const LevelNeeds& needs, const std::vector<engine::Ref<engine::SceneObject>>& stages,
                        const std::vector<engine::Ref<Character>>& characters,
                        const std::vector<engine::Ref<engine::SceneObject>>* otherObjects,
                        const std::vector<EventView>& events);

}  // namespace level_frame_detail

template <class Level, LevelFrameOptions Options>
class LevelFrame : public engine::Component,
                   public level_frame_detail::OtherObjectsField<Options.otherObjects> {
 public:
  static constexpr LevelFrameOptions kOptions = Options;

  // One record per event, in play order (a type of its own for every level).
  struct Event : level_frame_detail::CamPoseFields<Options.eventCamPoses> {
    std::string choose1;  // caption of answer 0
    std::string choose2;  // caption of answer 1
    static void Describe(engine::Schema<Event>& s);
  };

  // Authored (never written by code).
  std::vector<engine::Ref<engine::SceneObject>> stages;  // one per event, one shown at a time
  std::vector<engine::Ref<Character>> characters;        // characters[0] is the player's
  std::vector<Event> events;

  // Runtime. Only NextEvent moves curEventId, and it calls Game.NextStage each time, so the two
  // counters advance in step.
  int curEventId = 0;
  engine::SequenceHandle eventCoroutine;  // the introduction last started (SkipEvent stops it)

  // False when the template lacked something the script needs: the level then stays inert.
  bool contentOk() const { return contentOk_; }

  void OnCreate() override {
    std::vector<level_frame_detail::EventView> views;
    for (const Event& e : events) {
      level_frame_detail::EventView view{&e.choose1, &e.choose2, 0, 0};
      if constexpr (Options.eventCamPoses) {
        view.camPos = static_cast<int>(e.camPos.size());
        view.camRotation = static_cast<int>(e.camRotation.size());
      }
      views.push_back(view);
    }
    const std::vector<engine::Ref<engine::SceneObject>>* others = nullptr;
    if constexpr (Options.otherObjects) others = &this->otherObjects;
    std::string missing = level_frame_detail::FindMissing(Level::Needs(), stages, characters, others, views);
    // Then what the script drives on its props (movers, scalers, triggers), where it says.
    if constexpr (Options.otherObjects && requires { Level::PropsNeeded(); }) {
      if (missing.empty()) missing = FindMissingProps(Level::PropsNeeded(), this->otherObjects);
    }
    if (!missing.empty()) {
      contentOk_ = false;
      engine::Log::Error("content", TemplateFile() + ": " + object().Path() + ": " + missing);
    }
  }

  // Subscribes to Game, clears the fade the scene starts behind, and starts event 0.
  void OnFirstFrame() override {
    if (!contentOk_) return;
    if (!Game::Instance || !Fade::Instance) {
      engine::Log::Error("levels", object().Path() + ": no " + (Game::Instance ? "Fade" : "Game") +
                                       " in the scene; the level does not start");
      contentOk_ = false;
      return;
    }
    Game::Instance->OnChooseClick.Add(this, &LevelFrame::OnChooseClick);
    Game::Instance->SkipEvent.Add(this, &LevelFrame::SkipEvent);
    Fade::Instance->FadingOut();
    TraceEvent();
    eventCoroutine = StartSequence(Self().StartEventAnim(false));
  }

  // Game may be gone first at a reload; then its lists went with it.
  void OnRemove() override {
    if (Game* game = Game::Instance) {
      game->OnChooseClick.Remove(this, &LevelFrame::OnChooseClick);
      game->SkipEvent.Remove(this, &LevelFrame::SkipEvent);
    }
  }

  static void Describe(engine::Schema<Level>& s) {
    AddField(s, "stages", &LevelFrame::stages);
    AddField(s, "characters", &LevelFrame::characters);
    if constexpr (Options.otherObjects) AddField(s, "otherObjects", &LevelFrame::otherObjects);
    AddField(s, "events", &LevelFrame::events);
  }

 protected:
  // The end of every introduction: the current event's captions go to Game.
  void ShowChoose() {
    if (!InRange(curEventId, events.size())) return;
    Game::Instance->ShowChooseButtons(events[curEventId].choose1, events[curEventId].choose2);
  }

  // Shows stages[id] and hides every other; an id outside the list hides them all.
  void StartStage(int id) {
    for (std::size_t i = 0; i < stages.size(); ++i) {
      if (engine::SceneObject* stage = stages[i].get()) stage->SetActive(static_cast<int>(i) == id);
    }
  }

  // The last step of an answer when more events follow.
  void NextEvent() {
    curEventId += 1;
    Fade::Instance->Fading();
    TraceEvent();
    eventCoroutine = StartSequence(Self().StartEventAnim(true));
    Game::Instance->NextStage();
  }

  // Handler for Game's SkipEvent: stops the introduction (not a running answer) and moves on.
  void SkipEvent() {
    for (const auto& ref : characters) {
      if (Character* c = ref.get()) {
        c->StopMoveOrRun();
        c->ResetAnimPose();
      }
    }
    StopSequence(eventCoroutine);
    NextEvent();
  }

  // Handler for Game's OnChooseClick: Game has set chooseId before raising the list.
  void OnChooseClick() {
    const int id = Game::Instance->chooseId();
    if constexpr (Options.answerFrameWait) {
      StartSequence(AnswerAfterFrameAnim(id));
    } else {
      StartSequence(Self().MakeChoose(id));
    }
  }

  // --- camera wrappers: each is exactly one call of Cam ---
  void SetCamPosAndRotation(int posId, int rotId)
    requires(Options.eventCamPoses)
  {
    Cam::Instance->SetPositionAndRotation(events[curEventId].camPos[posId], events[curEventId].camRotation[rotId]);
  }
  void SetCamPosAndRotation(int posId, int rotId, float time)
    requires(Options.eventCamPoses)
  {
    Cam::Instance->SetPositionAndRotation(events[curEventId].camPos[posId], events[curEventId].camRotation[rotId],
                                          time);
  }
  // The rig's own object is placed at once, then the camera keeps turning toward `target`.
  void SetCamPosAndLookAt(int id, Character* target)
    requires(Options.eventCamPoses)
  {
    Cam::Instance->object().SetPosition(events[curEventId].camPos[id]);
    Cam::Instance->StartLookAtCharacter(target);
  }
  void SetCamLookAt(Character* target)
    requires(Options.lookWrappers)
  {
    Cam::Instance->StartLookAtCharacter(target);
  }
  void SetCamFPSForward(Character* fps)
    requires(Options.lookWrappers)
  {
    Cam::Instance->StartFPSForward(fps);
  }
  void SetCamFPSForward(Character* fps, float time) { Cam::Instance->StartFPSForward(fps, time); }
  void SetCamFPSLookAt(Character* fps, Character* target)
    requires(Options.lookWrappers)
  {
    Cam::Instance->StartFPSLookAtCharacter(fps, target);
  }
  void SetCamFPSLookAt(Character* fps, Character* target, float time)
    requires(Options.lookWrappers)
  {
    Cam::Instance->StartFPSLookAtCharacter(fps, target, time);
  }
  void SetCamTPSFollow(Character* tps) { Cam::Instance->StartTPSFollow(tps); }
  void SetCamTPSForward(Character* tps, const engine::Vec3& offset) { Cam::Instance->StartTPSForward(tps, offset); }
  void SetCamTPSRotateAround(Character* tps, const engine::Vec3& offset, float angle, float time) {
    Cam::Instance->TPSRotateAround(tps, offset, angle, time);
  }

 private:
  friend struct LevelTestAccess;

  Level& Self() { return static_cast<Level&>(*this); }

  // The file being instantiated: Game's current template while Game is instantiating it, else
  // the one the script is written for.
  static std::string TemplateFile() {
    const Game* game = Game::Instance;
    if (game && !game->levelObject() && !game->levels.empty() && game->level() >= 0)
      return game->levels[static_cast<std::size_t>(game->level()) % game->levels.size()].path;
    return Level::kTemplateFile;
  }

  static bool InRange(int i, std::size_t size) { return i >= 0 && static_cast<std::size_t>(i) < size; }

  // The frame's opening wait of the answer, for the levels that have one: the answer's first
  // actions then run one frame after the tap, after Game has moved the meter.
  engine::Sequence AnswerAfterFrameAnim(int id) {
    co_await engine::WaitFrame();
    StartSequence(Self().MakeChoose(id));
  }

  void TraceEvent() {
    engine::Trace& trace = world().trace();
    if (!trace.Enabled()) return;
    trace.Record("level_event", {{"level", object().name()}, {"event", curEventId}});
  }

  template <class S, class F, class B>
  static void AddField(S& s, const char* name, F B::*member) {
    s.template Field<F>(name, static_cast<F Level::*>(member));
  }

  bool contentOk_ = true;
};

template <class Level, LevelFrameOptions Options>
void LevelFrame<Level, Options>::Event::Describe(engine::Schema<Event>& s) {
  s.Field("choose1", &Event::choose1).Field("choose2", &Event::choose2);
  if constexpr (Options.eventCamPoses) {
    s.template Field<std::vector<engine::Vec3>>("camPos", &Event::camPos);
    s.template Field<std::vector<engine::Vec3>>("camRotation", &Event::camRotation);
  }
}

}  // namespace crossroads
