// Cam: the one camera rig. It places its own scene object (the main camera's object). A small
// state machine: the mode in `state` is applied in the late frame step, after every character
// has moved; the timed commands set lookStatic at once, blend into the shot in a sequence and
// hand over to their final mode one frame after the blend ends.
//
// A missing or destroyed reference (a Character or object the mode or sequence reads) logs an
// error naming the rig and the reference and leaves the camera where it is.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "actors/character.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/scene_object.h"
#include "engine/sequence.h"

namespace crossroads {

class Cam : public engine::Component {
 public:
  enum class State : std::int32_t {
    lookStatic,
    lookAtCharacter,
    fpsForward,
    fpsLookAt,
    tpsFollow,
    tpsForward,
    fpsLookAtOther,
    lookAtOther,
    tpsLookAt,       // no command sets it
    tpsLookAtOther,  // no command sets it; no placement
  };

  static Cam* Instance;

  // Runtime (none is authored).
  State state = State::lookStatic;
  engine::Vec3 TPSoffset{0.0f, 2.0f, -2.0f};     // fixed: 2 up, 2 behind
  engine::Vec3 chooseOffset{1.0f, 2.0f, -1.0f};  // fixed: over the right shoulder
  engine::Vec3 tempOffset{0.0f, 0.0f, 0.0f};     // third-person offset in use
  engine::Ref<engine::SceneObject> lookOther;
  engine::Ref<Character> lookCharacter;
  engine::Ref<Character> fpsCharacter;
  engine::Ref<Character> tpsCharacter;
  // What the last SetChoosePosition (its lookAt character's object) or LookAt with an object
  // aimed at. The rig never reads it; the narration and the framing checks do.
  engine::Ref<engine::SceneObject> shotTarget;

  // --- immediate commands ---
  void StartStatic();
  void SetPositionAndLookAtCharacter(const engine::Vec3& pos, Character* target);
  void StartLookAtCharacter(Character* target);
  void LookAt(engine::SceneObject* target);
  void LookAt(const engine::Vec3& target);
  void StartLookAtOther(engine::SceneObject* other);
  void StartFPSForward(Character* fps);
  void StartFPSLookAtCharacter(Character* fps, Character* target);
  void StartTPSFollow(Character* tps);
  void StartTPSFollow(Character* tps, const engine::Vec3& offset);
  void StartTPSForward(Character* tps, const engine::Vec3& offset);
  void SetPositionAndRotation(const engine::Vec3& pos, const engine::Vec3& rot);

  // --- timed commands (time: seconds of scaled time) ---
  void SetPositionAndLookAtCharacter(const engine::Vec3& pos, Character* target, float time);
  void StartLookAtCharacter(Character* target, float time);
  void StartLookAtOther(engine::SceneObject* other, float time);
  void StartFPSForward(Character* fps, float time);
  void StartFPSLookAtCharacter(Character* fps, Character* target, float time);
  void StartFPSLookAtOther(Character* fps, engine::SceneObject* target, float time);
  void TPSRotateAround(Character* tps, const engine::Vec3& offset, float angle, float time);
  void SetChoosePosition(Character* main, Character* lookAt, float time);
  void SetChoosePosition(Character* main, Character* lookAt, const engine::Vec3& offset,
                         float time);
  void SetPositionAndRotation(const engine::Vec3& pos, const engine::Vec3& rot, float time);

  void OnCreate() override;
  void OnLateFrame() override;
  void OnRemove() override;

  static void Describe(engine::Schema<Cam>& s);

 private:
  engine::Sequence SetPositionAndLookAtAnim(engine::Vec3 endPos, float time);
  engine::Sequence LookAtAnim(float time, bool lookAtCharacter);
  engine::Sequence SetIntoFPSForwardAnim(float time);
  engine::Sequence SetIntoFPSLookAtAnim(float time, bool lookAtCharacter);
  engine::Sequence SetPositionAndRotationAnim(engine::Vec3 endPos, engine::Quat endRotat,
                                              float time);
  engine::Sequence SetPositionAndRotationAnim(engine::Vec3 endPos, engine::Vec3 endRot,
                                              float time);
  engine::Sequence TPSRotateAround(engine::Vec3 offset, float angle, float time);

  void SetState(State next, const char* command);
  // False (after an error naming the rig, `where` and `name`) when the reference is missing;
  // a mode reports it once, until the next mode change.
  bool Present(const void* ref, const char* name, const char* where, bool oncePerMode = false);
  bool AimPoint(bool lookAtCharacter, const char* where, engine::Vec3& point);
  void PlaceForMode();

  bool reported_ = false;  // a missing reference of the current mode was logged
};

std::span<const std::string_view> EnumNames(Cam::State);
std::string_view ToString(Cam::State state);

}  // namespace crossroads
