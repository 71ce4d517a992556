// Every shot of every level frames its subjects: each level template played through both
// answers of every event (paths 000 and 111) to its end screen, each camera command's subjects
// projected into the screen (the reference 720x1280, and a tall 9:20 phone's 720x1600 canvas) at the shot's last frame on screen and at the frame before
// the answer is tapped, and a failure for each head off screen, under the interface band or
// under the answer buttons, save the few shots of crossroads::IntendedOtherwise(), each with the
// reason it frames otherwise. The props the answers name must be in the free area while the
// answers are offered. CROSSROADS_FRAMING_REPORT=1 prints every subject of every shot.
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/framing.h"
#include "engine/screen.h"
#include "support/level_play.h"

namespace level_test {
namespace {

// The screens the check runs on: the reference phone, and a tall one whose canvas is taller,
// with its band and answers anchored to its edges and more of the scene above and below.
struct Aspect {
  const char* name;
  engine::Screen screen;
};
const Aspect kAspects[] = {{"9x16", {720, 1280}}, {"9x20", {720, 1600}}};

std::vector<crossroads::Shot> PlayShots(int level, const std::vector<int>& answers, const engine::Screen& screen) {
  LevelPlay play(level, answers);
  if (!play.ok()) return {};
  play.world().SetScreen(screen);
  crossroads::FramingWatch watch(play.world(), crossroads::DrawnHeads(CROSSROADS_CONTENT_DIR));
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

class Framing : public ::testing::TestWithParam<std::tuple<int, Aspect>> {};

TEST_P(Framing, EveryShotFramesItsSubjects) {
  const int level = std::get<0>(GetParam());
  const Aspect aspect = std::get<1>(GetParam());
  const bool report = std::getenv("CROSSROADS_FRAMING_REPORT") != nullptr;
  std::set<const crossroads::FramingException*> used;
  for (const std::vector<int>& answers : {std::vector<int>{0, 0, 0}, std::vector<int>{1, 1, 1}}) {
    const std::vector<crossroads::Shot> shots = PlayShots(level, answers, aspect.screen);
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
          const crossroads::FramingException* intended = crossroads::IntendedOtherwise(shot, f);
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
  // The list stays short: an entry whose shot now frames its subject goes. Judged on the 9:16
  // screen the list is for: a taller one shows more above the band, so it may frame them anyway.
  if (aspect.screen.height != kAspects[0].screen.height) return;
  const std::string prefix = "L" + std::to_string(level + 1) + " ";
  for (const crossroads::FramingException& i : crossroads::IntendedOtherwise()) {
    if (std::string(i.shot).starts_with(prefix) && !used.contains(&i))
      ADD_FAILURE() << i.shot << " frames " << i.who << " after all: take it off the list";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Framing, ::testing::Combine(::testing::Values(0, 1, 2, 3, 4), ::testing::ValuesIn(kAspects)),
                         [](const auto& info) {
                           return "Level" + std::to_string(std::get<0>(info.param) + 1) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace level_test
