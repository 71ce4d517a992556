// Every shot of every level frames its subjects: each level template played through both
// answers of every event (paths 000 and 111) to its end screen, each camera command's subjects
// projected into the 720x1280 screen at the shot's last frame on screen and at the frame before
// the answer is tapped, and a failure for each head off screen, under the interface band or
// under the answer buttons, save the few shots listed below, each with the reason it frames
// otherwise. The props the answers name must be in the free area while the answers are up.
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/framing.h"
#include "support/level_play.h"

namespace level_test {
namespace {

// Shots that mean to keep a subject out of the free area, by the shot's id and the subject.
struct Intended {
  const char* shot;
  const char* who;
  const char* reason;
};
const std::vector<Intended>& IntendedOtherwise() {
  static const std::vector<Intended> list{
      {"L3 E0 intro #3", "Bin", "the close look down at the can keeps only the can: the bin stands beside the "
                                "player, a step from it (the walk up shows both)"},
      {"L3 E1 answer 1 #0", "Dog", "the roar sends the dog running off down the lane, out of the shot"},
      {"L5 E2 intro #4", "Eva", "the look down at the table shows the change she left; she stands above the "
                                "frame with her back to it (the shot before shows her)"},
      {"L5 E2 intro #4", "Waiter", "having left the change, the waiter walks off behind the camera"},
      {"L5 E2 intro #4", "Hero", "pocketing the change, the player reaches into the look at the table; only "
                                 "the hand is in it"},
  };
  return list;
}

std::vector<crossroads::Shot> PlayShots(int level, const std::vector<int>& answers) {
  LevelPlay play(level, answers);
  if (!play.ok()) return {};
  crossroads::FramingWatch watch(play.world());
  watch.RequireWhatTheAnswersName();
  std::size_t scenes = 0;
  play.StepUntil(
      [&] {
        watch.AfterFrame();
        for (; scenes < play.records.size(); ++scenes) {
          const auto& r = play.records[scenes];
          if (r.value("type", "") == "scene" && r.value("reload", 0) > 0) return true;
        }
        return false;
      },
      60 * 200);
  watch.Finish();
  EXPECT_TRUE(play.errors.empty()) << play.errors.front();
  return watch.shots();
}

class Framing : public ::testing::TestWithParam<int> {};

TEST_P(Framing, EveryShotFramesItsSubjects) {
  const int level = GetParam();
  const bool report = std::getenv("CROSSROADS_FRAMING_REPORT") != nullptr;
  std::set<const Intended*> used;
  for (const std::vector<int>& answers : {std::vector<int>{0, 0, 0}, std::vector<int>{1, 1, 1}}) {
    const std::vector<crossroads::Shot> shots = PlayShots(level, answers);
    ASSERT_FALSE(shots.empty());
    for (const crossroads::Shot& shot : shots) {
      for (const auto* sample : {&shot.end, &shot.choice}) {
        if (!*sample) continue;
        const std::string when = sample == &shot.end ? "end" : "choice";
        for (const crossroads::Framed& f : (*sample)->subjects) {
          if (report) {
            std::cout << shot.Id() << " " << when << " f" << (*sample)->frame << " [" << shot.commands
                      << (shot.inferred ? ", acting" : "") << "] " << f.who << " at (" << f.centre.x << ", "
                      << f.centre.y << ") r " << f.radius << (f.problem.empty() ? "" : " -- " + f.problem)
                      << '\n';
          }
          if (f.problem.empty()) continue;
          const Intended* intended = nullptr;
          for (const Intended& i : IntendedOtherwise()) {
            if (shot.Id() == i.shot && f.who == i.who) intended = &i;
          }
          if (intended) {
            used.insert(intended);
            continue;
          }
          ADD_FAILURE() << shot.Id() << " (" << shot.commands << ", frame " << (*sample)->frame << ", " << when
                        << "): " << f.who << " " << f.problem;
        }
      }
    }
  }
  // The list stays short: an entry whose shot now frames its subject goes.
  const std::string prefix = "L" + std::to_string(level + 1) + " ";
  for (const Intended& i : IntendedOtherwise()) {
    if (std::string(i.shot).starts_with(prefix) && !used.contains(&i))
      ADD_FAILURE() << i.shot << " frames " << i.who << " after all: take it off the list";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Framing, ::testing::Values(0, 1, 2, 3, 4),
                         [](const auto& info) { return "Level" + std::to_string(info.param + 1); });

}  // namespace
}  // namespace level_test
