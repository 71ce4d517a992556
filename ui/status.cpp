/*
 * Animates the mood meter from its current value to a new one. SetValue starts a sequence that
 * moves the marker each frame and, when the sign changes, starts a second sequence that swaps the
 * face while the slide goes on. The two share the type field, which the slide writes and the swap
 * reads.
 */
#include "ui/status.h"

#include "engine/animator.h"
#include "engine/content.h"  // the field codecs for Describe
#include "engine/log.h"
#include "engine/math.h"
#include "engine/widget.h"
#include "engine/world.h"

namespace crossroads {

Status* Status::Instance = nullptr;

void Status::OnCreate() { Instance = this; }

void Status::OnRemove() {
  if (Instance == this) Instance = nullptr;
}

void Status::SetValue(float newValue) {
  if (panel) panel->SetActive(true);
  StartSequence(SetValueAnim(newValue));
}

void Status::Hide() {
  if (panel) panel->SetActive(false);
}

// Maps the meter range -1 to 1 onto anchors 0 to 1: a value of 0.5 gives (0.5 + 1) * 0.5 = 0.75,
// three quarters along.
void Status::PlaceMarker() {
  if (!smile) return;
  // Both anchors at one point: the marker keeps its authored size.
  const engine::Vec2 at{(value + 1.0f) * 0.5f, 0.5f};
  smile->SetAnchors(at, at);
}

engine::Sequence Status::SetValueAnim(float newValue) {
  const float start = value;
  float t = 0.0f;
  for (;;) {
    t = engine::Clamp01(t + world().clock().deltaTime() / 1.0f);
    // At the end the marker lands on the value itself, not on a rounding of it.
    value = t >= 1.0f ? newValue : start + (newValue - start) * t;
    PlaceMarker();
    if (value == 0.0f) {
      type = 0;
    } else if (value > 0.0f && type != 1) {
      // Set before the swap starts, since the swap picks its sprite from it, and so that the
      // following frames do not start another.
      type = 1;
      StartSequence(ChangeTypeAnim());
    } else if (value < 0.0f && type != -1) {
      type = -1;
      StartSequence(ChangeTypeAnim());
    }
    co_await engine::WaitFrame();
    if (t >= 1.0f) break;
  }
  // Exact comparison works because the last step assigns the target itself.
  if ((value == 1.0f || value == -1.0f) && smile) {
    if (auto* animator = smile->object().GetComponent<engine::Animator>()) {
      animator->SetEnabled(true);
      animator->SetTrigger("big");
    }
  }
}

engine::Sequence Status::ChangeTypeAnim() {
  float t = 0.0f;
  bool swapped = false;
  for (;;) {
    t = engine::Clamp01(t + world().clock().deltaTime() / 0.5f);
    if (smile) {
      engine::SceneObject& marker = smile->object();
      if (t < 0.5f) {
        marker.SetLocalScale(engine::Lerp(engine::Vec3{1.0f}, engine::Vec3{0.0f}, 2.0f * t));
      } else {
        marker.SetLocalScale(engine::Lerp(engine::Vec3{0.0f}, engine::Vec3{1.0f}, 2.0f * (t - 0.5f)));
        // The sprite changes once, on the first frame of the second half, when the marker is at or
        // near zero size.
        if (!swapped) {
          swapped = true;
          // Types -1, 0 and 1 become indices 0, 1 and 2. The type is read now, not when the swap
          // began, so a change during the shrink is honoured.
          const int index = type + 1;
          auto* image = marker.GetComponent<engine::Image>();
          if (image && index >= 0 && index < static_cast<int>(smileSprites.size())) {
            image->sprite = smileSprites[static_cast<std::size_t>(index)];
          }
        }
      }
    }
    co_await engine::WaitFrame();
    if (t >= 1.0f) break;
  }
}

void Status::Describe(engine::Schema<Status>& schema) {
  schema.Field("panel", &Status::panel)
      .Field("smile", &Status::smile)
      .Field("smileSprites", &Status::smileSprites)
      .Op("Hide", &Status::Hide);
}

}  // namespace crossroads
