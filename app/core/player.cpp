#include "app/core/player.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/trace.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "ui/character_panel.h"
#include "ui/fade.h"
#include "ui/new_character.h"
#include "ui/ui_controller.h"

namespace crossroads {

namespace {
// Waits compare with a little slack, as the engine's do, so that a frame landing on the due
// time taps in that frame despite rounding of the frame time.
constexpr double kSlack = 1e-6;
// The restless player's stray taps: about one every 1.5 s besides those tied to what it sees,
// a quarter of them doubled.
constexpr double kStrayPerFrame = 1.0 / 90.0;
constexpr double kDoubleChance = 0.25;
// The reference resolution of the interface canvas (canvas units).
constexpr float kCanvasWidth = 720.0f;
constexpr float kCanvasHeight = 1280.0f;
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

void Player::SetRestless(std::uint32_t seed) { restless_.emplace(seed); }

double Player::Uniform(double from, double to) {
  return std::uniform_real_distribution<double>(from, to)(*restless_);
}

void Player::StrayWithin(double now, double within) {
  if (!restless_) return;
  pending_.push_back({now + Uniform(0.0, within), Target::stray, 0, Uniform(0.0, 1.0) < kDoubleChance, false});
}

void Player::See(const engine::TraceEvent& record) {
  const std::string_view type = record.type;
  const double now = record.real;
  if (type == "choices") {
    // Restless: the answer tapped twice in its frame, and a stray one while the buttons grow in.
    const bool twice = restless_ && Uniform(0.0, 1.0) < 0.5;
    pending_.push_back({now + kAnswerDelay, Target::answer, 0, twice, false});
    StrayWithin(now, 0.4);
  } else if (type == "upgrade" && record.Text("op") == "show") {
    // The reveal opens under black: a person sees it, and reads it, only once the fade clears.
    pending_.push_back({now + kUpgradeDelay, Target::upgrade, 0, restless_ && Uniform(0.0, 1.0) < 0.5, true});
    StrayWithin(now, kUpgradeDelay);
  } else if (type == "gallery" && record.Text("op") == "unlock") {
    pending_.push_back({now + kGalleryDelay, Target::gallery, static_cast<int>(record.Int("entry")),
                        restless_ && Uniform(0.0, 1.0) < 0.5, false});
    StrayWithin(now, kGalleryDelay);
  } else if (type == "scene") {
    pending_.clear();  // what was on screen is gone with the old scene
  } else if (type == "level_event" || type == "fade" || (type == "gallery" && record.Text("op") == "show")) {
    // Before the answers appear, during fades, on a gallery still locked.
    StrayWithin(now, 1.0);
  }
}

bool Player::FadeClear() {
  const Fade* fade = Fade::Instance;
  return !fade || !fade->panel || fade->panel->color.a <= 0.0f;
}

void Player::AfterFrame() {
  const double now = world_.clock().realTime();
  due_.clear();
  const bool clear = FadeClear();
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->untilClear && clear) {
      it->untilClear = false;
      it->due = now + kUpgradeDelay;
    }
    if (!it->untilClear && now + kSlack >= it->due) {
      due_.push_back(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (const PendingTap& tap : due_) Deliver(tap);
  if (restless_ && Uniform(0.0, 1.0) < kStrayPerFrame) {
    PendingTap stray{now, Target::stray, 0, Uniform(0.0, 1.0) < kDoubleChance, false};
    Deliver(stray);
  }
}

void Player::DeliverStray(bool twice) {
  // Any button a person could reach, shown or not, or a point anywhere on the screen.
  UIController* hud = UIController::Instance;
  const engine::SceneObject* widget = nullptr;
  const int pick = static_cast<int>(Uniform(0.0, 6.0));
  if (hud && pick <= 1) {
    widget = pick == 0 ? hud->chooseButton1.get() : hud->chooseButton2.get();
  } else if (hud && pick == 2 && hud->upgradePanel) {
    if (auto* button = hud->upgradePanel->GetComponentInChildren<engine::Button>()) widget = &button->object();
  } else if (hud && pick == 3 && hud->characterPanel && !hud->characterPanel->characters.empty()) {
    const auto& entries = hud->characterPanel->characters;
    const auto i = static_cast<std::size_t>(Uniform(0.0, static_cast<double>(entries.size())));
    if (NewCharacter* entry = entries[std::min(i, entries.size() - 1)].get()) widget = entry->btn.get();
  }
  const engine::Vec2 point = widget ? engine::CenterOf(*widget)
                                    : engine::Vec2{static_cast<float>(Uniform(0.0, kCanvasWidth)),
                                                   static_cast<float>(Uniform(0.0, kCanvasHeight))};
  ++strayTapsMade_;
  engine::Tap(world_, point);
  if (twice) engine::Tap(world_, point);
}

void Player::Deliver(const PendingTap& tap) {
  if (tap.target == Target::stray) {
    DeliverStray(tap.twice);
    return;
  }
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
    case Target::stray:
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
  const engine::Vec2 point = engine::CenterOf(*widget);
  engine::Tap(world_, point);
  if (tap.twice) engine::Tap(world_, point);
}

}  // namespace crossroads
