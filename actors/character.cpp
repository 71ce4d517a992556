// Character: the actor's vocabulary of animations, walks, turns, items and emojis, and its
// camera anchor points. Faulty indexes and entries are logged with the actor and the index,
// and leave the actor as it was.
#include "actors/character.h"

#include <array>
#include <string>

#include "actors/smooth_step.h"
#include "engine/content.h"  // the field codecs
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/world.h"

namespace crossroads {
namespace {

// Indexed by the enum's value, so the order must match AnimationType entry for entry: walking is 1
// and finds "walking". Two swapped names still compile and would play the wrong state.
constexpr std::array<std::string_view, kAnimationTypeCount> kAnimationNames{
    "idle",         "walking",      "sadRun",        "praying",          "giving",
    "cheering",     "sadIdle",      "terrified",     "crouchIdle",       "phoneCall",
    "defeat",       "video",        "crying",        "runningWithBag",   "legSweep",
    "tripping",     "pickingUp",    "pointing",      "soccerPass",       "soccerPassLeft",
    "collect",      "puttingDown",  "reading",       "phoneTalking",     "handBrake",
    "yelling",      "takingItem",   "kicking2",      "victory",          "roar",
    "bracing",      "victory2",     "throwObject",   "kicking",          "driving",
    "sitting2",     "surprised",    "angry",         "oldManWalk",       "oldManIdle",
    "talking",      "greeting",     "treadmillRunning", "push",          "hitAndFall",
    "angry2",       "givingItem",   "pickFruit",     "arguing"};
// arguing is 48 and the count 49; a value inserted before it stops the build until
// kAnimationTypeCount is raised.
static_assert(static_cast<int>(AnimationType::arguing) == kAnimationTypeCount - 1);

std::string_view Name(AnimationType anim) { return ToString(anim); }

}  // namespace

std::span<const std::string_view> EnumNames(AnimationType) { return kAnimationNames; }

std::string_view ToString(AnimationType anim) {
  // A negative value turns into a huge unsigned one, so the single comparison below rejects both
  // ends.
  const auto i = static_cast<std::size_t>(anim);
  return i < kAnimationNames.size() ? kAnimationNames[i] : std::string_view{};
}

// --- creation and animation ---

void Character::OnCreate() {
  engine::Animator* found = object().GetComponentInChildren<engine::Animator>();
  animator = found;
  if (!found) {
    engine::Log::Error("actors", object().Path() + ": no Animator on the actor or its model; "
                                                   "its animations do nothing");
    return;
  }
  // A state missing from a named controller is taken as a controller still to be read, so the
  // start is put off to PlayStartAnimIfPending. With no controller named, Play is called at once.
  if (!found->HasState(Name(startAnim)) && !found->controller.empty()) {
    startPending_ = true;  // its controller is not read yet
    return;
  }
  found->Play(Name(startAnim));
}

void Character::OnFirstFrame() { PlayStartAnimIfPending(); }

// Called before other animation requests reach the animator, and lowers the flag first so that the
// start state plays once. Otherwise a walking state set before the first frame would be
// overwritten by idle in OnFirstFrame.
void Character::PlayStartAnimIfPending() {
  if (!startPending_) return;
  startPending_ = false;
  if (engine::Animator* a = animator.get()) a->Play(Name(startAnim));
}

// The range is tested before `present`, so a bad index is reported as such although PresentAt
// gives false for it too. With 3 entries, 0 to 2 pass the first test; 3 and -1 do not.
bool Character::CheckIndex(const char* list, int id, std::size_t size, bool present) const {
  const std::string entry = std::string("`") + list + "[" + std::to_string(id) + "]`";
  if (id < 0 || static_cast<std::size_t>(id) >= size) {
    engine::Log::Error("actors", object().Path() + ": " + entry + " is past the end (" +
                                     std::to_string(size) + " entries)");
    return false;
  }
  if (!present) {
    engine::Log::Error("actors", object().Path() + ": " + entry + " is missing or destroyed");
    return false;
  }
  return true;
}

namespace {
// Callers evaluate this before CheckIndex has tested the range, so it repeats the bounds test, and
// && keeps a bad id from reaching the list.
template <class T>
bool PresentAt(const std::vector<engine::Ref<T>>& list, int id) {
  return id >= 0 && static_cast<std::size_t>(id) < list.size() &&
         list[static_cast<std::size_t>(id)].get() != nullptr;
}
}  // namespace

// Works on the animator's object: a model below the actor returns to its origin, while an Animator
// on the actor itself makes this move the actor.
void Character::ResetAnimPose() {
  PlayStartAnimIfPending();
  engine::Animator* a = animator.get();
  if (!a) return;
  a->object().SetLocalPosition(engine::Vec3{0.0f});
  a->object().SetLocalRotation(engine::Identity());
}

// ResetAnimPose comes first because it may still play the pending startAnim, which Play then
// replaces.
void Character::SetAnim(AnimationType anim) {
  ResetAnimPose();
  if (engine::Animator* a = animator.get()) {
    a->Play(Name(anim));
    a->ResetTrigger(Name(anim));
  }
}

void Character::PlayAnim(AnimationType anim) {
  PlayStartAnimIfPending();
  if (engine::Animator* a = animator.get()) a->SetTrigger(Name(anim));
}

void Character::PlayAnim(AnimationType anim, float delay) { StartSequence(DelayAnim(anim, delay)); }

// Each delayed call is its own sequence: a later PlayAnim or SetAnim does not cancel it.
engine::Sequence Character::DelayAnim(AnimationType anim, float delay) {
  co_await engine::WaitScaled(delay);
  PlayAnim(anim);
}

// --- path walks ---

void Character::StartMove(int wayId, AnimationType anim, AnimationType nextAnim) {
  StartWalk(wayId, false, anim, nextAnim);
}

void Character::StartRun(int wayId, AnimationType anim, AnimationType nextAnim) {
  StartWalk(wayId, true, anim, nextAnim);
}

// The entry is checked here because MoveAnim dereferences `way` without a test of its own. A walk
// already running is not ended by a new one.
void Character::StartWalk(int wayId, bool run, AnimationType anim, AnimationType nextAnim) {
  if (!CheckIndex("pathWays", wayId, pathWays.size(), PresentAt(pathWays, wayId))) return;
  StartSequence(MoveAnim(pathWays[static_cast<std::size_t>(wayId)], run, anim, nextAnim));
}

// Only raises the flag, which stays up until the next MoveAnim lowers it. Turns by RatateAnim do
// not read it.
void Character::StopMoveOrRun() { movingStop = true; }

// The parameters are taken by value because the sequence outlives the call that started it.
engine::Sequence Character::MoveAnim(engine::Ref<PathWay> way, bool run, AnimationType anim,
                                     AnimationType nextAnim) {
  PlayStartAnimIfPending();
  if (engine::Animator* a = animator.get()) a->Play(Name(anim));
  movingStop = false;
  // The points never change after the path's creation step; a copy reads the same and
  // survives the path's removal (in pooled memory: a walk started mid-level allocates nothing).
  const std::vector<engine::Vec3, engine::pool::Allocator<engine::Vec3>> points(way->paths.begin(), way->paths.end());
  // Signed, so an empty path gives a loop bound of -1, where an unsigned 0 - 1 would wrap to a
  // huge number.
  const int pathCount = static_cast<int>(points.size());
  engine::SceneObject& self = object();
  for (int i = 0; i < pathCount - 1; ++i) {
    const engine::Vec3 startPos = points[static_cast<std::size_t>(i)];
    const engine::Vec3 endPos = points[static_cast<std::size_t>(i) + 1];
    self.SetRotation(engine::LookRotation(endPos - startPos, self.rotation()));
    float t = 0.0f;
    // Read once per segment, so a changed speed counts from the next one. A segment of 3 units
    // takes 3 s at moveSpeed 1 and 1.5 s at runSpeed 2.
    const float speed = run ? runSpeed : moveSpeed;
    const float time = glm::length(endPos - startPos) / speed;
    // The negated test also catches NaN. At speed 0 a segment with length has an infinite time and
    // StepT never advances; one of zero length gives 0 / 0, for which StepT returns 1, ending it
    // in one pass.
    if (!(speed > 0.0f)) {
      engine::Log::Error("actors", self.Path() + ": `" + (run ? "runSpeed" : "moveSpeed") + "` " +
                                       std::to_string(speed) + " is not positive; segment " +
                                       std::to_string(i) + (time > 0.0f ? " never ends" : " is skipped"));
    }
    // With a time of 2 s and frames of 0.5 s, t goes 0.25, 0.5, 0.75, 1, and the pass at 1 puts
    // the actor on endPos.
    while (t < 1.0f && !movingStop) {
      t = StepT(t, world().clock().deltaTime(), time);
      self.SetPosition(engine::Lerp(startPos, endPos, t));
      co_await engine::WaitFrame();
    }
  }
  // Reached after a stop as well, and straight away for a path of fewer than two points.
  if (engine::Animator* a = animator.get()) a->SetTrigger(Name(nextAnim));
}

// --- placement and turns ---

void Character::SetPosition(float x, float y, float z) { object().SetPosition({x, y, z}); }

void Character::SetRotation(const engine::Vec3& euler) { object().SetRotation(engine::Euler(euler)); }

void Character::SetRotation(float y) { object().SetRotation(engine::Euler(0.0f, y, 0.0f)); }

// Gives the target the actor's own height, so the direction is level: from (0, 2, 0) towards (3,
// 5, 4) it is (3, 0, 4). The end is fixed at the call; a target that moves later is not followed.
void Character::Rotate(const engine::Vec3& lookAt, float time) {
  const engine::Vec3 pos = object().position();
  const engine::Vec3 flat{lookAt.x, pos.y, lookAt.z};
  StartSequence(RatateAnim(engine::LookRotation(flat - pos, object().rotation()), time));
}

// The angle counts from the rotation at the call, so a second call in mid-turn starts from the
// partial turn.
void Character::Rotate(float angle, float time) {
  StartSequence(RatateAnim(object().rotation() * engine::Euler(0.0f, angle, 0.0f), time));
}

// Every pass blends from the same startRot, so t alone sets the progress and rounding does not add
// up over the frames.
engine::Sequence Character::RatateAnim(engine::Quat endRot, float time) {
  const engine::Quat startRot = object().rotation();
  float t = 0.0f;
  while (t < 1.0f) {
    t = StepT(t, world().clock().deltaTime(), time);
    object().SetRotation(engine::Blend(startRot, endRot, t));
    co_await engine::WaitFrame();
  }
}

void Character::LookAt(const engine::Vec3& pos) {
  object().SetRotation(engine::LookRotation(pos - object().position(), object().rotation()));
}

void Character::LookAtY(const engine::Vec3& pos) {
  const engine::Vec3 own = object().position();
  object().SetRotation(engine::LookRotation(engine::Vec3{pos.x, own.y, pos.z} - own, object().rotation()));
}

// After a turn of 90 degrees clockwise from the unrotated pose, an offset of (0, 0, 1) moves the
// actor along world +x.
void Character::ChangePos(const engine::Vec3& selfOffset) {
  object().SetPosition(object().position() + engine::Rotate(object().rotation(), selfOffset));
}

// --- hand items ---

engine::SceneObject* Character::HandItem(int id) {
  if (!CheckIndex("handItems", id, handItems.size(), PresentAt(handItems, id))) return nullptr;
  return &handItems[static_cast<std::size_t>(id)]->object();
}

void Character::HandItemSetActive(int id, bool value) {
  if (engine::SceneObject* item = HandItem(id)) item->SetActive(value);
}

void Character::HideAllHandItems() {
  for (const auto& item : handItems) {
    // The type needs its namespace here, since the member function HandItem hides its name inside
    // the class.
    if (crossroads::HandItem* present = item.get()) present->object().SetActive(false);
  }
}

// The entry stays in handItems after the drop, so HandItemSetActive and HideAllHandItems still
// reach the dropped item.
void Character::DropHandItem(int id) {
  if (!CheckIndex("handItems", id, handItems.size(), PresentAt(handItems, id))) return;
  handItems[static_cast<std::size_t>(id)]->Drop();
}

// --- emojis ---

void Character::ShowEmoji(int id) {
  if (!CheckIndex("emojies", id, emojies.size(), PresentAt(emojies, id))) return;
  engine::SceneObject& emoji = *emojies[static_cast<std::size_t>(id)];
  emoji.SetActive(true);
  engine::Trace& trace = world().trace();
  // FramingWatch::See looks up the actor by this record's "object" and can add it to a shot that
  // names no subject.
  if (trace.Enabled()) trace.Record("emoji", {{"object", &object()}, {"emoji", emoji.name()}});
}

void Character::HideAllEmojies() {
  // Every entry must be present; a missing one is reported and the others are still hidden.
  for (std::size_t i = 0; i < emojies.size(); ++i) {
    const int id = static_cast<int>(i);
    if (CheckIndex("emojies", id, emojies.size(), emojies[i].get() != nullptr)) emojies[i]->SetActive(false);
  }
}

// --- anchor points ---

engine::Vec3 Character::CamLookPoint() const { return object().position() + camLookOffset; }

engine::Vec3 Character::CamFPSPoint() const {
  return object().position() + engine::Rotate(object().rotation(), camFPSOffset);
}

engine::Vec3 Character::CamFPSLookPoint() const { return object().position() + camFPSLookOffset; }

// The runtime state (animator, movingStop, startPending_) is not declared here.
void Character::Describe(engine::Schema<Character>& s) {
  s.Field("startAnim", &Character::startAnim)
      .Field("camLookOffset", &Character::camLookOffset)
      .Field("camFPSOffset", &Character::camFPSOffset)
      .Field("camFPSLookOffset", &Character::camFPSLookOffset)
      .Field("moveSpeed", &Character::moveSpeed)
      .Field("runSpeed", &Character::runSpeed)
      .Field("pathWays", &Character::pathWays)
      .Field("handItems", &Character::handItems)
      .Field("emojies", &Character::emojies)
      .Op("StopMoveOrRun", &Character::StopMoveOrRun)
      .Op("ResetAnimPose", &Character::ResetAnimPose)
      .Op("HideAllHandItems", &Character::HideAllHandItems)
      .Op("DropHandItem", &Character::DropHandItem)
      .Op("ShowEmoji", &Character::ShowEmoji)
      .Op("HideAllEmojies", &Character::HideAllEmojies);
}

}  // namespace crossroads
