/*
 * Checks the analytics log against real files: each progression event is kept in memory and
 * appended to a file as one line of JSON. The fixture gives every test its own temporary directory
 * and removes it afterwards. One test reads the file back after two writers, the others put
 * something unwritable in its place and expect one logged error per event instead of a crash.
 * Those tests swap the global log sink and must put the old one back before they end.
 */
#include "engine/analytics.h"

#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list, so a missing log shows up as a failed
// comparison. Line ends are dropped.
std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class FileAnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "crossroads-analytics-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, which is why the pattern is a mutable
    // string and is read only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the teardown.
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(FileAnalyticsTest, AppendsOneLinePerEventInOrderAcrossRuns) {
  // The test does not create "save", so the log has to make the parent directory itself.
  const fs::path file = dir_ / "save" / "analytics.jsonl";
  {
    FileAnalytics analytics(file);
    analytics.Initialize();
    analytics.SendProgression(ProgressionStatus::start, "0");
    analytics.SendProgression(ProgressionStatus::complete, "0");
    EXPECT_EQ(analytics.initializeCount(), 1);
    ASSERT_EQ(analytics.events().size(), 2u);
    EXPECT_EQ(analytics.events()[1].status, ProgressionStatus::complete);
    EXPECT_EQ(analytics.events()[1].name, "0");
  }
  FileAnalytics next(file);  // a later run keeps what the earlier one wrote
  // Initialize was not called on this object, and the event is written all the same.
  next.SendProgression(ProgressionStatus::fail, "12");
  EXPECT_EQ(ReadLines(file), (std::vector<std::string>{
                                 R"({"status":"start","value":1,"name":"0"})",
                                 R"({"status":"complete","value":2,"name":"0"})",
                                 R"({"status":"fail","value":3,"name":"12"})",
                             }));
}

TEST_F(FileAnalyticsTest, AFileThatCannotBeWrittenIsAnErrorNotACrash) {
  const fs::path file = dir_ / "analytics.jsonl";
  // A directory under the log's name makes opening it for writing fail whatever the user's rights
  // are, which permission bits would not do for root.
  fs::create_directory(file);
  auto old = Log::SetSink([](LogLevel, std::string_view, std::string_view) {});
  // The silent sink keeps the expected error out of the test output; the count still rises, so it
  // is compared with its value before.
  const int errorsBefore = Log::ErrorCount();
  FileAnalytics analytics(file);
  analytics.SendProgression(ProgressionStatus::start, "0");
  Log::SetSink(old);
  EXPECT_EQ(Log::ErrorCount(), errorsBefore + 1);
  EXPECT_EQ(analytics.events().size(), 1u);  // still recorded in memory
}

// A link or a pipe planted in place of the log is refused: nothing is written through the link
// and nothing blocks on the pipe.
TEST_F(FileAnalyticsTest, APlantedLinkOrPipeIsRefusedWithAnError) {
  const fs::path outside = dir_ / "outside.txt";
  { std::ofstream(outside) << "precious"; }
  const fs::path linked = dir_ / "linked.jsonl";
  fs::create_symlink(outside, linked);
  const fs::path pipe = dir_ / "pipe.jsonl";
  // Opening a pipe for writing normally waits for a reader, and there is none here. A log that did
  // so would hang the test rather than fail a check.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  for (const fs::path& file : {linked, pipe}) {
    std::vector<std::string> errors;
    auto old = Log::SetSink([&](LogLevel level, std::string_view, std::string_view message) {
      if (level == LogLevel::error) errors.emplace_back(message);
    });
    FileAnalytics analytics(file);
    analytics.SendProgression(ProgressionStatus::start, "0");
    // The sink refers to the local `errors`, so it is taken out before the ASSERT below, which
    // returns from the test when it fails.
    Log::SetSink(old);
    ASSERT_EQ(errors.size(), 1u) << file;
    EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
  }
  EXPECT_EQ(ReadLines(outside), std::vector<std::string>{"precious"});
}

}  // namespace
}  // namespace engine
