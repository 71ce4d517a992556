#include "app/view/reveal_staging.h"

#include "actors/character.h"
#include "engine/animator.h"
#include "engine/world.h"
#include "ui/upgrade_character.h"
#include "ui/upgrades.h"

namespace crossroads {

const render::Staging& RevealStaging::Update(const engine::World& world) {
  const Upgrades* reveal = Upgrades::Instance;
  const UpgradeCharacter* model = UpgradeCharacter::Instance;
  if (!reveal || !reveal->Open()) {
    openedAt_ = -1.0;
    staging_.reactions = true;
    staging_.posed = nullptr;
    staging_.pose.clear();
    return staging_;
  }
  const double now = world.clock().realTime();
  if (openedAt_ < 0.0) openedAt_ = now;
  staging_.reactions = false;
  const Character* character = model ? model->object().GetComponent<Character>() : nullptr;
  const engine::Animator* animator = character ? character->animator.get() : nullptr;
  staging_.posed = animator && !reveal->pose().empty() ? &animator->object() : nullptr;
  // A pose taken up on the take (the item shown off) starts from its own beginning.
  if (reveal->pose() != staging_.pose) openedAt_ = now;
  staging_.pose = reveal->pose();
  // By the real clock: the reveal opens while the fade holds game time still.
  staging_.poseTime = static_cast<float>(now - openedAt_);
  return staging_;
}

}  // namespace crossroads
