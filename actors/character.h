// Character: an animated actor of a level. It owns the actor's animation controller and gives
// the level scripts their vocabulary: play an animation now or after a delay, walk or run one
// of its own paths, turn at once or smoothly, face a point, show, hide or drop its hand items,
// show an emoji, step in its own axes. It also publishes the camera anchor points.
//
// The names of AnimationType are the state and trigger names of the authored controllers,
// verbatim; keep them and their order as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "actors/hand_item.h"
#include "actors/path_way.h"
#include "engine/animator.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/scene_object.h"
#include "engine/sequence.h"

namespace crossroads {

enum class AnimationType : std::int32_t {
  idle,
  walking,
  sadRun,
  praying,
  giving,
  cheering,
  sadIdle,
  terrified,
  crouchIdle,
  phoneCall,
  defeat,
  video,
  crying,
  runningWithBag,
  legSweep,
  tripping,
  pickingUp,
  pointing,
  soccerPass,
  soccerPassLeft,
  collect,
  puttingDown,
  reading,
  phoneTalking,
  handBrake,
  yelling,
  takingItem,
  kicking2,
  victory,
  roar,
  bracing,
  victory2,
  throwObject,
  kicking,
  driving,
  sitting2,
  surprised,
  angry,
  oldManWalk,
  oldManIdle,
  talking,
  greeting,
  treadmillRunning,
  push,
  hitAndFall,
  angry2,
  givingItem,
  pickFruit,
  arguing,
};

inline constexpr int kAnimationTypeCount = 49;

// All names in value order (what the content loader reads enum fields by).
std::span<const std::string_view> EnumNames(AnimationType);
// The state and trigger name of a value; "" for a value outside the enumeration.
std::string_view ToString(AnimationType anim);

class Character : public engine::Component {
 public:
  // Authored.
  AnimationType startAnim = AnimationType::idle;
  engine::Vec3 camLookOffset{0.0f, 1.2f, 0.0f};     // world axes
  engine::Vec3 camFPSOffset{0.0f, 1.5f, 0.0f};      // the actor's own axes
  engine::Vec3 camFPSLookOffset{0.0f, 1.3f, 0.0f};  // world axes
  float moveSpeed = 1.0f;                           // world units per second
  float runSpeed = 2.0f;
  std::vector<engine::Ref<PathWay>> pathWays;
  std::vector<engine::Ref<crossroads::HandItem>> handItems;
  std::vector<engine::Ref<engine::SceneObject>> emojies;
  // Runtime.
  engine::Ref<engine::Animator> animator;  // own or first in the descendants, at creation
  bool movingStop = false;                 // shared stop request of every path walk

  // Path walks along pathWays[wayId]: state `anim` at the start, trigger `nextAnim` at the end.
  void StartMove(int wayId, AnimationType anim, AnimationType nextAnim);
  void StartRun(int wayId, AnimationType anim, AnimationType nextAnim);
  // Every running walk stops at its next pass.
  void StopMoveOrRun();

  // The controller's object back to its parent's origin, unrotated.
  void ResetAnimPose();
  // Plays the state at once and clears a pending trigger of the same name.
  void SetAnim(AnimationType anim);
  // Sets the trigger; the controller makes the transition.
  void PlayAnim(AnimationType anim);
  // The same after `delay` seconds of scaled time.
  void PlayAnim(AnimationType anim, float delay);

  void SetPosition(float x, float y, float z);
  void SetRotation(const engine::Vec3& euler);
  void SetRotation(float y);
  // Smooth turn about the vertical to face `lookAt`, over `time` seconds.
  void Rotate(const engine::Vec3& lookAt, float time);
  // Smooth turn by `angle` degrees about the actor's own vertical (positive: clockwise from above).
  void Rotate(float angle, float time);

  // The object of handItems[id]; nullptr (after an error) for a faulty index or entry.
  engine::SceneObject* HandItem(int id);
  void HandItemSetActive(int id, bool value);
  // Hides every present entry; missing or destroyed ones are skipped.
  void HideAllHandItems();
  void DropHandItem(int id);

  // Faces pos at once (may tilt).
  void LookAt(const engine::Vec3& pos);
  // Faces pos at once, turning about the vertical only.
  void LookAtY(const engine::Vec3& pos);

  void ShowEmoji(int id);
  void HideAllEmojies();

  // A step in the actor's own axes (+z forward, +x right, +y up).
  void ChangePos(const engine::Vec3& selfOffset);

  engine::Vec3 CamLookPoint() const;
  engine::Vec3 CamFPSPoint() const;
  engine::Vec3 CamFPSLookPoint() const;

  void OnCreate() override;
  void OnFirstFrame() override;

  static void Describe(engine::Schema<Character>& s);

 private:
  // The controller of a model below the actor is read at the model's own creation step, which
  // comes after the actor's; startAnim is then played at the first use of the controller.
  void PlayStartAnimIfPending();
  void StartWalk(int wayId, bool run, AnimationType anim, AnimationType nextAnim);
  engine::Sequence MoveAnim(engine::Ref<PathWay> way, bool run, AnimationType anim,
                            AnimationType nextAnim);
  engine::Sequence DelayAnim(AnimationType anim, float delay);
  engine::Sequence RatateAnim(engine::Quat endRot, float time);
  // Logs a faulty index or entry of a list; true when the entry can be used.
  bool CheckIndex(const char* list, int id, std::size_t size, bool present) const;

  bool startPending_ = false;
};

}  // namespace crossroads
