// Cam: the camera rig's modes (applied in the late frame step, after every character moved)
// and its timed commands, each a sequence that blends into the shot and then hands over to a
// final mode one frame after the blend ends.
#include "camera/cam.h"

#include <array>
#include <string>

#include "actors/smooth_step.h"
#include "engine/content.h"  // the field codecs
#include "engine/log.h"
#include "engine/world.h"

namespace crossroads {
namespace {

// Indexed by the numeric value of Cam::State, so its order has to follow the enum's. Each entry
// views a string literal, which ends in a null character; PlaceForMode relies on that when it
// takes data() as a C string.
constexpr std::array<std::string_view, 10> kStateNames{
    "lookStatic", "lookAtCharacter", "fpsForward",     "fpsLookAt", "tpsFollow",
    "tpsForward", "fpsLookAtOther",  "lookAtOther",    "tpsLookAt", "tpsLookAtOther"};

}  // namespace

// The argument's value is ignored; its type alone picks the overload for this enum.
std::span<const std::string_view> EnumNames(Cam::State) { return kStateNames; }

// A value past the table gives an empty view whose data() is null, so callers that need a C string
// must stay within the named states.
std::string_view ToString(Cam::State state) {
  const auto i = static_cast<std::size_t>(state);
  return i < kStateNames.size() ? kStateNames[i] : std::string_view{};
}

// The rig created last. It is null before the first OnCreate and again once that rig is removed.
Cam* Cam::Instance = nullptr;

void Cam::OnCreate() { Instance = this; }

void Cam::OnRemove() {
  // When a newer rig has registered before the old one goes, the old one's removal must not clear
  // the newer pointer.
  if (Instance == this) Instance = nullptr;
}

// Commands and sequences change the mode through here, so each change is traced with the name of
// what caused it and gives the new mode a fresh chance to report a missing reference.
void Cam::SetState(State next, const char* command) {
  state = next;
  reported_ = false;
  engine::Trace& trace = world().trace();
  if (trace.Enabled()) trace.Record("camera", {{"mode", ToString(next)}, {"command", command}});
}

// Tests `ref` for null only and never reads through it, which lets characters and scene objects
// share the check. With oncePerMode, a reference missing for 60 frames logs one line instead of
// 60, until SetState clears reported_. The flag covers the whole mode: after a missing
// fpsCharacter is logged in fpsLookAt, a missing lookCharacter there stays silent.
bool Cam::Present(const void* ref, const char* name, const char* where, bool oncePerMode) {
  if (ref) return true;
  if (!oncePerMode || !reported_) {
    // A report made without oncePerMode clears the flag, so the current mode may log its own
    // missing reference once more.
    reported_ = oncePerMode;
    engine::Log::Error("camera", object().Path() + ": " + where + ": `" + name +
                                     "` is missing or destroyed; the camera holds its placement");
  }
  return false;
}

// --- modes ---

void Cam::OnLateFrame() { PlaceForMode(); }

// Fetches the references anew on each late frame, because a character can be destroyed while its
// mode is active. A missing one skips the placement and leaves the mode set.
void Cam::PlaceForMode() {
  engine::SceneObject& self = object();
  // Null for a state outside the table, but such a state matches no case below, so the pointer is
  // not used.
  const char* mode = ToString(state).data();
  switch (state) {
    // Leaving the transform alone here is what lets a timed sequence drive the camera: its command
    // selects lookStatic first, and this step then does not overwrite the blend.
    case State::lookStatic:
    case State::tpsLookAt:  // no command sets these two, and neither places the camera
    case State::tpsLookAtOther:
      return;
    case State::lookAtCharacter:
      if (Character* look = lookCharacter.get(); Present(look, "lookCharacter", mode, true))
        self.LookAt(look->CamLookPoint());
      return;
    case State::fpsForward:
      if (Character* fps = fpsCharacter.get(); Present(fps, "fpsCharacter", mode, true)) {
        self.SetPosition(fps->CamFPSPoint());
        self.SetForward(fps->object().forward());
      }
      return;
    case State::fpsLookAt: {
      Character* fps = fpsCharacter.get();
      Character* look = lookCharacter.get();
      // Both references are checked before anything moves, so the camera is never moved to one
      // character without being aimed at the other.
      if (!Present(fps, "fpsCharacter", mode, true) || !Present(look, "lookCharacter", mode, true)) return;
      // Position comes first, since the aim depends on where the camera stands.
      self.SetPosition(fps->CamFPSPoint());
      self.LookAt(look->CamFPSLookPoint());
      return;
    }
    case State::tpsFollow:
    // Both modes place the camera identically; they differ only in the name that is traced and
    // logged.
    case State::tpsForward:
      if (Character* tps = tpsCharacter.get(); Present(tps, "tpsCharacter", mode, true)) {
        const engine::SceneObject& body = tps->object();
        // The offset is in the character's own axes and turns with the body. With the body at (10,
        // 0, 0), turned 180 degrees about y, an offset of (0, 2, -3) puts the camera at (10, 2,
        // 3).
        self.SetPosition(body.position() + engine::Rotate(body.rotation(), tempOffset));
        self.LookAt(tps->CamFPSLookPoint());
      }
      return;
    case State::fpsLookAtOther: {
      Character* fps = fpsCharacter.get();
      engine::SceneObject* other = lookOther.get();
      if (!Present(fps, "fpsCharacter", mode, true) || !Present(other, "lookOther", mode, true)) return;
      self.SetPosition(fps->CamFPSPoint());
      self.LookAt(other->position());
      return;
    }
    case State::lookAtOther:
      if (engine::SceneObject* other = lookOther.get(); Present(other, "lookOther", mode, true))
        self.LookAt(other->position());
      return;
  }
}

// --- immediate commands ---
// A command given a missing character or object logs it and changes nothing.

void Cam::StartStatic() { SetState(State::lookStatic, "StartStatic"); }

void Cam::SetPositionAndLookAtCharacter(const engine::Vec3& pos, Character* target) {
  if (!Present(target, "target", "SetPositionAndLookAtCharacter")) return;
  // Only the position changes here; the aim follows in the next PlaceForMode, which reads
  // lookCharacter.
  object().SetPosition(pos);
  lookCharacter = target;
  SetState(State::lookAtCharacter, "SetPositionAndLookAtCharacter");
}

void Cam::StartLookAtCharacter(Character* target) {
  if (!Present(target, "target", "StartLookAtCharacter")) return;
  lookCharacter = target;
  SetState(State::lookAtCharacter, "StartLookAtCharacter");
}

// Aims once. The mode is static, so a target that moves afterwards is not followed; shotTarget
// just remembers which object the shot was for.
void Cam::LookAt(engine::SceneObject* target) {
  if (!Present(target, "target", "LookAt")) return;
  shotTarget = target;
  SetState(State::lookStatic, "LookAt");
  object().LookAt(target->position());
}

void Cam::LookAt(const engine::Vec3& target) {
  // A bare point has no object behind it, so the target of an earlier shot must not linger.
  shotTarget = nullptr;
  SetState(State::lookStatic, "LookAt");
  object().LookAt(target);
}

void Cam::StartLookAtOther(engine::SceneObject* other) {
  if (!Present(other, "other", "StartLookAtOther")) return;
  lookOther = other;
  SetState(State::lookAtOther, "StartLookAtOther");
}

void Cam::StartFPSForward(Character* fps) {
  if (!Present(fps, "fps", "StartFPSForward")) return;
  fpsCharacter = fps;
  SetState(State::fpsForward, "StartFPSForward");
}

void Cam::StartFPSLookAtCharacter(Character* fps, Character* target) {
  if (!Present(fps, "fps", "StartFPSLookAtCharacter") ||
      !Present(target, "target", "StartFPSLookAtCharacter"))
    return;
  fpsCharacter = fps;
  lookCharacter = target;
  SetState(State::fpsLookAt, "StartFPSLookAtCharacter");
}

void Cam::StartTPSFollow(Character* tps) { StartTPSFollow(tps, TPSoffset); }

void Cam::StartTPSFollow(Character* tps, const engine::Vec3& offset) {
  if (!Present(tps, "tps", "StartTPSFollow")) return;
  tpsCharacter = tps;
  // PlaceForMode reads this copy each frame, so an offset given for one shot leaves the default
  // TPSoffset as it was.
  tempOffset = offset;
  SetState(State::tpsFollow, "StartTPSFollow");
}

void Cam::StartTPSForward(Character* tps, const engine::Vec3& offset) {
  if (!Present(tps, "tps", "StartTPSForward")) return;
  tpsCharacter = tps;
  tempOffset = offset;
  SetState(State::tpsForward, "StartTPSForward");
}

void Cam::SetPositionAndRotation(const engine::Vec3& pos, const engine::Vec3& rot) {
  SetState(State::lookStatic, "SetPositionAndRotation");
  object().SetPosition(pos);
  object().SetRotation(engine::Euler(rot));
}

// --- timed commands ---

void Cam::SetPositionAndLookAtCharacter(const engine::Vec3& pos, Character* target, float time) {
  if (!Present(target, "target", "SetPositionAndLookAtCharacter")) return;
  // Stored before the sequence starts, because the sequence takes its target from this member and
  // not from a parameter.
  lookCharacter = target;
  // Static for the length of the blend; the previous mode would otherwise place the camera again
  // in every late frame and fight the sequence. The other timed commands do the same.
  SetState(State::lookStatic, "SetPositionAndLookAtCharacter");
  StartSequence(SetPositionAndLookAtAnim(pos, time));
}

void Cam::StartLookAtCharacter(Character* target, float time) {
  if (!Present(target, "target", "StartLookAtCharacter")) return;
  lookCharacter = target;
  SetState(State::lookStatic, "StartLookAtCharacter");
  // The flag picks both the reference to aim at and the final mode: true for lookCharacter, false
  // for lookOther.
  StartSequence(LookAtAnim(time, true));
}

void Cam::StartLookAtOther(engine::SceneObject* other, float time) {
  if (!Present(other, "other", "StartLookAtOther")) return;
  lookOther = other;
  SetState(State::lookStatic, "StartLookAtOther");
  StartSequence(LookAtAnim(time, false));
}

void Cam::StartFPSForward(Character* fps, float time) {
  if (!Present(fps, "fps", "StartFPSForward")) return;
  fpsCharacter = fps;
  SetState(State::lookStatic, "StartFPSForward");
  StartSequence(SetIntoFPSForwardAnim(time));
}

void Cam::StartFPSLookAtCharacter(Character* fps, Character* target, float time) {
  if (!Present(fps, "fps", "StartFPSLookAtCharacter") ||
      !Present(target, "target", "StartFPSLookAtCharacter"))
    return;
  fpsCharacter = fps;
  lookCharacter = target;
  SetState(State::lookStatic, "StartFPSLookAtCharacter");
  StartSequence(SetIntoFPSLookAtAnim(time, true));
}

void Cam::StartFPSLookAtOther(Character* fps, engine::SceneObject* target, float time) {
  if (!Present(fps, "fps", "StartFPSLookAtOther") || !Present(target, "target", "StartFPSLookAtOther"))
    return;
  fpsCharacter = fps;
  lookOther = target;
  SetState(State::lookStatic, "StartFPSLookAtOther");
  StartSequence(SetIntoFPSLookAtAnim(time, false));
}

void Cam::TPSRotateAround(Character* tps, const engine::Vec3& offset, float angle, float time) {
  if (!Present(tps, "tps", "TPSRotateAround")) return;
  tpsCharacter = tps;
  tempOffset = offset;
  SetState(State::lookStatic, "TPSRotateAround");
  // The argument types select the sequence overload below, which takes no character and reads
  // tpsCharacter instead.
  StartSequence(TPSRotateAround(offset, angle, time));
}

void Cam::SetChoosePosition(Character* main, Character* lookAt, float time) {
  SetChoosePosition(main, lookAt, chooseOffset, time);
}

void Cam::SetChoosePosition(Character* main, Character* lookAt, const engine::Vec3& offset,
                            float time) {
  if (!Present(main, "main", "SetChoosePosition") || !Present(lookAt, "lookAt", "SetChoosePosition"))
    return;
  shotTarget = &lookAt->object();
  SetState(State::lookStatic, "SetChoosePosition");
  const engine::SceneObject& body = main->object();
  // The end placement is worked out once, here. If either character moves during the blend, the
  // camera still goes to the spot computed at the call.
  const engine::Vec3 endPos = body.position() + engine::Rotate(body.rotation(), offset);
  // Aimed from endPos, not from where the camera is now, so the view is right on arrival.
  const engine::Quat endRotat = engine::LookRotation(lookAt->CamLookPoint() - endPos, object().rotation());
  StartSequence(SetPositionAndRotationAnim(endPos, endRotat, time));
}

void Cam::SetPositionAndRotation(const engine::Vec3& pos, const engine::Vec3& rot, float time) {
  SetState(State::lookStatic, "SetPositionAndRotation");
  StartSequence(SetPositionAndRotationAnim(pos, rot, time));
}

// --- the seven sequences ---
// Each reads the rig's references afresh in every pass; one that has gone missing ends the
// sequence with the camera where it stands and no hand-over.

engine::Sequence Cam::SetPositionAndLookAtAnim(engine::Vec3 endPos, float time) {
  // The end point is a by-value parameter because a coroutine outlives the call that started it; a
  // reference to a caller's local would dangle after the first wait.
  engine::SceneObject& self = object();
  const engine::Vec3 startPos = self.position();
  const engine::Quat startRot = self.rotation();
  float t = 0.0f;
  while (t < 1.0f) {
    Character* look = lookCharacter.get();
    if (!Present(look, "lookCharacter", "SetPositionAndLookAtAnim")) co_return;
    t = StepT(t, world().clock().deltaTime(), time);
    // Interpolates from the fixed start instead of adding steps, so frame times do not accumulate
    // error: from x = 0 to x = 4, t = 0.5 gives x = 2.
    self.SetPosition(engine::Lerp(startPos, endPos, t));
    // Uses the position just set, so the aim is corrected for the movement of this same pass.
    const engine::Quat aim = engine::LookRotation(look->CamLookPoint() - self.position(), startRot);
    self.SetRotation(engine::Blend(startRot, aim, t));
    // The pass that brings t to 1 waits here as well, which puts the hand-over one frame after the
    // final placement.
    co_await engine::WaitFrame();
  }
  SetState(State::lookAtCharacter, "SetPositionAndLookAtAnim");
}

// The point a look transition aims at in this pass: the looked-at character's CamLookPoint, or
// the position of lookOther. False (reported) when that reference has gone.
bool Cam::AimPoint(bool lookAtCharacter, const char* where, engine::Vec3& point) {
  // The caller's flag decides which reference is read, so one sequence can serve both kinds of
  // target.
  if (lookAtCharacter) {
    Character* look = lookCharacter.get();
    if (!Present(look, "lookCharacter", where)) return false;
    point = look->CamLookPoint();
  } else {
    engine::SceneObject* other = lookOther.get();
    if (!Present(other, "lookOther", where)) return false;
    point = other->position();
  }
  return true;
}

engine::Sequence Cam::LookAtAnim(float time, bool lookAtCharacter) {
  engine::SceneObject& self = object();
  const engine::Quat startRot = self.rotation();
  float t = 0.0f;
  while (t < 1.0f) {
    engine::Vec3 target;
    if (!AimPoint(lookAtCharacter, "LookAtAnim", target)) co_return;
    t = StepT(t, world().clock().deltaTime(), time);
    // Recomputed in each pass, so the blend ends on the target's current place even if it walked
    // meanwhile.
    const engine::Quat aim = engine::LookRotation(target - self.position(), startRot);
    self.SetRotation(engine::Blend(startRot, aim, t));
    co_await engine::WaitFrame();
  }
  SetState(lookAtCharacter ? State::lookAtCharacter : State::lookAtOther, "LookAtAnim");
}

engine::Sequence Cam::SetIntoFPSForwardAnim(float time) {
  engine::SceneObject& self = object();
  const engine::Vec3 startPos = self.position();
  const engine::Quat startRot = self.rotation();
  float t = 0.0f;
  while (t < 1.0f) {
    Character* fps = fpsCharacter.get();
    if (!Present(fps, "fpsCharacter", "SetIntoFPSForwardAnim")) co_return;
    t = StepT(t, world().clock().deltaTime(), time);
    // The end point is read live: a moving character is still met exactly at t = 1, where
    // fpsForward takes over.
    self.SetPosition(engine::Lerp(startPos, fps->CamFPSPoint(), t));
    self.SetRotation(engine::Blend(startRot, fps->object().rotation(), t));
    co_await engine::WaitFrame();
  }
  SetState(State::fpsForward, "SetIntoFPSForwardAnim");
}

engine::Sequence Cam::SetIntoFPSLookAtAnim(float time, bool lookAtCharacter) {
  engine::SceneObject& self = object();
  const engine::Vec3 startPos = self.position();
  const engine::Quat startRot = self.rotation();
  float t = 0.0f;
  while (t < 1.0f) {
    Character* fps = fpsCharacter.get();
    if (!Present(fps, "fpsCharacter", "SetIntoFPSLookAtAnim")) co_return;
    engine::Vec3 target;
    // Checked before the position is written, so a lost target ends the sequence without a
    // half-applied pass.
    if (!AimPoint(lookAtCharacter, "SetIntoFPSLookAtAnim", target)) co_return;
    t = StepT(t, world().clock().deltaTime(), time);
    self.SetPosition(engine::Lerp(startPos, fps->CamFPSPoint(), t));
    const engine::Quat aim = engine::LookRotation(target - self.position(), startRot);
    self.SetRotation(engine::Blend(startRot, aim, t));
    co_await engine::WaitFrame();
  }
  // The final mode must use the same reference the blend aimed at, or the view would jump at the
  // hand-over.
  SetState(lookAtCharacter ? State::fpsLookAt : State::fpsLookAtOther, "SetIntoFPSLookAtAnim");
}

engine::Sequence Cam::SetPositionAndRotationAnim(engine::Vec3 endPos, engine::Quat endRotat,
                                                 float time) {
  // Needs no references, so nothing can end it early. It makes no hand-over either: the camera
  // rests in the lookStatic mode its command set.
  engine::SceneObject& self = object();
  const engine::Vec3 startPos = self.position();
  const engine::Quat startRot = self.rotation();
  float t = 0.0f;
  while (t < 1.0f) {
    t = StepT(t, world().clock().deltaTime(), time);
    self.SetPosition(engine::Lerp(startPos, endPos, t));
    self.SetRotation(engine::Blend(startRot, endRotat, t));
    co_await engine::WaitFrame();
  }
}

engine::Sequence Cam::SetPositionAndRotationAnim(engine::Vec3 endPos, engine::Vec3 endRot,
                                                 float time) {
  // Not a coroutine itself: it converts the angles and returns the quaternion overload's sequence.
  return SetPositionAndRotationAnim(endPos, engine::Euler(endRot), time);
}

// The sweep starts from the camera's own heading turned by a half turn, so a positive z in
// `offset` starts on the near side of the character; a +-180 sweep turns the way the sign of
// `angle` says (Blend keeps the way of an exact half turn).
engine::Sequence Cam::TPSRotateAround(engine::Vec3 offset, float angle, float time) {
  engine::SceneObject& self = object();
  // Keeps only the heading, so a camera that was pitched or rolled does not tilt the orbit.
  const engine::Quat startRot = engine::Euler(0.0f, engine::EulerAngles(self.rotation()).y, 0.0f);
  // The sweep is relative to that heading: from 30 degrees, an angle of 90 ends at 120.
  const engine::Quat endRotat = startRot * engine::Euler(0.0f, angle, 0.0f);
  const engine::Quat halfTurn = engine::Euler(0.0f, 180.0f, 0.0f);
  float t = 0.0f;
  while (t < 1.0f) {
    Character* tps = tpsCharacter.get();
    if (!Present(tps, "tpsCharacter", "TPSRotateAround")) co_return;
    t = StepT(t, world().clock().deltaTime(), time);
    // The half turn is applied after blending, so it does not affect which way the sweep goes.
    // With a heading of 0 and an angle of 90, r runs from 180 to 270 degrees, and an offset of (0,
    // 1, 3) starts out as (0, 1, -3).
    const engine::Quat r = engine::Blend(startRot, endRotat, t) * halfTurn;
    // Follows the character's position but not its rotation, so a character that turns during the
    // sweep does not drag the camera round. After the last pass the mode stays lookStatic.
    self.SetPosition(tps->object().position() + engine::Rotate(r, offset));
    self.LookAt(tps->CamFPSLookPoint());
    co_await engine::WaitFrame();
  }
}

// StartStatic is the one command registered with the schema by name; it needs no arguments.
void Cam::Describe(engine::Schema<Cam>& s) { s.Op("StartStatic", &Cam::StartStatic); }

}  // namespace crossroads
