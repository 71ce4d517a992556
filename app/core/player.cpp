#include "app/core/player.h"

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "ui/character_panel.h"
#include "ui/new_character.h"
#include "ui/ui_controller.h"

namespace crossroads {

namespace {
// Waits compare with a little slack, as the engine's do, so that a frame landing on the due
// time taps in that frame despite rounding of the frame time.
constexpr double kSlack = 1e-6;
}  // namespace

Player::Player(engine::World& world, std::vector<int> answers, std::optional<std::uint32_t> seed)
    : world_(world), answers_(std::move(answers)) {
  if (seed) random_.emplace(*seed);
}

int Player::NextAnswer() {
  if (nextAnswer_ < answers_.size()) return answers_[nextAnswer_++];
  if (random_) return static_cast<int>((*random_)() & 1u);
  return 0;
}

void Player::See(const nlohmann::json& record) {
  const std::string type = record.value("type", "");
  const double now = record.value("real", 0.0);
  if (type == "choices") {
    pending_.push_back({now + kAnswerDelay, Target::answer, 0});
  } else if (type == "upgrade" && record.value("op", "") == "show") {
    pending_.push_back({now + kUpgradeDelay, Target::upgrade, 0});
  } else if (type == "gallery" && record.value("op", "") == "unlock") {
    pending_.push_back({now + kGalleryDelay, Target::gallery, record.value("entry", 0)});
  } else if (type == "scene") {
    pending_.clear();  // what was on screen is gone with the old scene
  }
}

void Player::AfterFrame() {
  const double now = world_.clock().realTime();
  std::vector<PendingTap> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (now + kSlack >= it->due) {
      due.push_back(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (const PendingTap& tap : due) Deliver(tap);
}

void Player::Deliver(const PendingTap& tap) {
  UIController* hud = UIController::Instance;
  if (!hud) {
    engine::Log::Error("player", "no HUD to tap on");
    return;
  }
  const engine::SceneObject* widget = nullptr;
  switch (tap.target) {
    case Target::answer:
      widget = NextAnswer() == 0 ? hud->chooseButton1.get() : hud->chooseButton2.get();
      break;
    case Target::upgrade:
      if (hud->upgradePanel) {
        if (auto* button = hud->upgradePanel->GetComponentInChildren<engine::Button>()) widget = &button->object();
      }
      break;
    case Target::gallery:
      if (hud->characterPanel && tap.entry >= 0 &&
          tap.entry < static_cast<int>(hud->characterPanel->characters.size())) {
        if (NewCharacter* entry = hud->characterPanel->characters[static_cast<std::size_t>(tap.entry)].get()) {
          widget = entry->btn.get();
        }
      }
      break;
  }
  if (!widget) {
    engine::Log::Error("player", "nothing to tap for what is on screen");
    return;
  }
  ++tapsMade_;
  engine::Tap(world_, engine::CenterOf(*widget));
}

}  // namespace crossroads
