// The on-screen warning of a failing save: nothing while saves work; otherwise the store's
// words between a line that says so and one that says play goes on (the overlay cuts them to
// the screen's width).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view/game_view.h"

namespace {

TEST(SaveWarning, IsSilentWhileSavesWorkAndTellsTheStoresWordsWhenTheyFail) {
  EXPECT_TRUE(crossroads::SaveWarningLines("").empty());
  const std::string problem = "cannot write /home/player/prefs.json: No space left on device";
  EXPECT_EQ(crossroads::SaveWarningLines(problem),
            (std::vector<std::string>{"Your progress is not being saved:", problem,
                                      "Play goes on; it is saved once a save succeeds."}));
}

}  // namespace
