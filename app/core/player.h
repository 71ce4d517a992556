// The simulated player of the headless runner. It watches the trace for what a person would
// see and taps like one, through the widgets' hit test at the centre of each button on screen:
// an offered answer 0.5 s (real time) after the answers appear, the upgrade's take button 1 s
// after the reveal opens, the unlocked gallery entry 1 s after it appears. Answers come from
// the given list in order, then at random from the seed when one is given, else answer 0.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // trace records

namespace engine {
class World;
}

namespace crossroads {

class Player {
 public:
  static constexpr double kAnswerDelay = 0.5;
  static constexpr double kUpgradeDelay = 1.0;
  static constexpr double kGalleryDelay = 1.0;

  Player(engine::World& world, std::vector<int> answers, std::optional<std::uint32_t> seed);
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Sees one trace record (install with World::trace().AddListener).
  void See(const nlohmann::json& record);
  // Between frames: delivers the taps that are due by the real clock.
  void AfterFrame();

  // The next answer the player will give (consumes it).
  int NextAnswer();
  int tapsMade() const { return tapsMade_; }

 private:
  enum class Target { answer, upgrade, gallery };
  struct PendingTap {
    double due = 0.0;  // real clock
    Target target = Target::answer;
    int entry = 0;     // the gallery entry
  };
  void Deliver(const PendingTap& tap);

  engine::World& world_;
  std::vector<int> answers_;
  std::size_t nextAnswer_ = 0;
  std::optional<std::mt19937> random_;
  std::vector<PendingTap> pending_;
  int tapsMade_ = 0;
};

}  // namespace crossroads
