// The simulated player of the headless runner. It watches the trace for what a person would
// see and taps like one, through the widgets' hit test at the centre of each button on screen:
// an offered answer 0.5 s (real time) after the answers appear, the upgrade's take button 1 s
// after the reveal can be seen (it opens under the end of the level's fade: 1 s after that fade
// has cleared), the unlocked gallery entry 1 s after it appears. Answers come from
// the given list in order, then at random from the seed when one is given, else answer 0.
//
// A restless player (SetRestless) also taps where a person fidgeting with the phone would: on
// the answer buttons before they appear and while they are hidden, twice in one frame, during
// fades, on the upgrade and gallery buttons out of turn, and on empty screen. Its stray taps
// come from their own random stream, so the answers stay those of the list and the seed.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace engine {
struct TraceEvent;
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

  // Sees one trace event (install with World::trace().AddEventListener).
  void See(const engine::TraceEvent& event);
  // Between frames: delivers the taps that are due by the real clock.
  void AfterFrame();

  // Turns on the stray taps, drawn from `seed`.
  void SetRestless(std::uint32_t seed);
  bool restless() const { return restless_.has_value(); }

  // The next answer the player will give (consumes it).
  int NextAnswer();
  int tapsMade() const { return tapsMade_; }
  int strayTapsMade() const { return strayTapsMade_; }

 private:
  enum class Target { answer, upgrade, gallery, stray };
  struct PendingTap {
    double due = 0.0;  // real clock
    Target target = Target::answer;
    int entry = 0;     // the gallery entry
    bool twice = false;  // tapped again in the same frame
    bool untilClear = false;  // due is set (from then) once the fade has cleared
  };
  void Deliver(const PendingTap& tap);
  // The fade overlay hides nothing: fully clear, or no fade in the scene.
  static bool FadeClear();
  // Restless: schedules a stray tap within `within` seconds of real time from `now`.
  void StrayWithin(double now, double within);
  void DeliverStray(bool twice);
  double Uniform(double from, double to);

  engine::World& world_;
  std::vector<int> answers_;
  std::size_t nextAnswer_ = 0;
  std::optional<std::mt19937> random_;
  std::optional<std::mt19937> restless_;
  std::vector<PendingTap> pending_;
  std::vector<PendingTap> due_;  // AfterFrame's, kept: a frame allocates nothing
  int tapsMade_ = 0;
  int strayTapsMade_ = 0;
};

}  // namespace crossroads
