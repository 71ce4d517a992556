// Where the program finds its data from where it is (an installed prefix, a moved one, the build
// tree), and what --version prints.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include <gtest/gtest.h>

#include "app/core/data_dirs.h"
#include "app/core/options.h"

namespace {

namespace fs = std::filesystem;

TEST(DataDirs, FoundBesideTheProgramNearestFirst) {
  const fs::path root = fs::path(::testing::TempDir()) / ("crossroads_data_dirs_" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* dir : {"usr/bin", "usr/share/crossroads/content", "build/share/crossroads/content", "build/tests",
                          "outer/share/crossroads/content", "outer/inner/bin", "outer/inner/share/crossroads/content",
                          "far/share/crossroads/content", "far/a/b/c", "plain/share/crossroads", "plain/bin"}) {
    fs::create_directories(root / dir);
  }
  std::ofstream(root / "plain/share/crossroads/content") << "a file, not a folder";
  struct Case {
    const char* program;
    const char* found;  // empty: none
  };
  const std::vector<Case> cases = {
      {"usr/bin", "usr/share/crossroads/content"},               // an installed prefix
      {"build", "build/share/crossroads/content"},               // the build tree's game
      {"build/tests", "build/share/crossroads/content"},         // its tests and tools
      {"outer/inner/bin", "outer/inner/share/crossroads/content"},  // its own copy before an outer one
      {"far/a/b/c", ""},                                         // not beyond the grandparent
      {"plain/bin", ""},                                         // a file by that name is no folder
  };
  for (const Case& c : cases) {
    const fs::path found = crossroads::FindShared(root / c.program, "content");
    EXPECT_EQ(found, *c.found ? root / c.found : fs::path()) << c.program;
  }
  EXPECT_EQ(crossroads::FindShared({}, "content"), fs::path());
  EXPECT_EQ(crossroads::FindShared(root / "usr/bin", "fonts"), fs::path());
  fs::remove_all(root);
}

TEST(DataDirs, TheBuildTreesGameFindsTheSourceContent) {
  // The test binaries live under the build tree, as the game does: the same link serves both.
  const fs::path content = crossroads::DefaultContentDir();
  EXPECT_TRUE(fs::equivalent(content, CROSSROADS_CONTENT_DIR)) << content;
}

TEST(Options, VersionPrintsTheProjectVersionAndCommit) {
  for (const std::vector<const char*>& args : {std::vector<const char*>{"crossroads", "--version"},
                                               std::vector<const char*>{"crossroads", "play", "--headless", "--version"}}) {
    const crossroads::ParsedCommand parsed = crossroads::ParseCommandLine(static_cast<int>(args.size()), args.data());
    EXPECT_EQ(parsed.kind, crossroads::ParsedCommand::Kind::help);
    EXPECT_TRUE(std::regex_match(parsed.text, std::regex(R"(crossroads [0-9]+\.[0-9]+\.[0-9]+( \(commit [0-9a-f]{7}\))?\n)")))
        << parsed.text;
  }
  EXPECT_NE(crossroads::HelpText().find("  --version "), std::string::npos);
}

}  // namespace
