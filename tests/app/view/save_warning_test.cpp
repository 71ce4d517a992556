// The on-screen warning of a failing save: nothing while saves work; otherwise the store's
// words cut into lines the overlay holds, a long path into pieces of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view/game_view.h"

namespace {

TEST(SaveWarning, IsSilentWhileSavesWorkAndFitsTheOverlayWhenTheyFail) {
  EXPECT_TRUE(crossroads::SaveWarningLines("").empty());
  const std::string path = "/home/player/" + std::string(60, 'd') + "/prefs.json";
  const std::vector<std::string> lines = crossroads::SaveWarningLines("cannot write " + path + ": No space left on device");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "Your progress is not being saved:");
  EXPECT_EQ(lines.back(), "Play goes on; it is saved once a save succeeds.");
  std::string joined;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 52u) << lines[i];
    joined += lines[i];
  }
  // Every character of the reason is there, in order (the spaces a break took aside).
  std::string expected = "cannot write " + path + ": No space left on device";
  std::string squeezed;
  for (char ch : expected) if (ch != ' ') squeezed += ch;
  std::string got;
  for (char ch : joined) if (ch != ' ') got += ch;
  EXPECT_EQ(got, squeezed);
}

}  // namespace
