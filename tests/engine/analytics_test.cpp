#include "engine/analytics.h"

#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "support/file_size_limit.h"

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

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A last line that a crash left without its newline stays a line of its own: the next event
// goes on the line after it, never glued to it.
TEST_F(FileAnalyticsTest, ATornLastLineIsEndedBeforeTheNextEvent) {
  const fs::path file = dir_ / "analytics.jsonl";
  const std::string whole = R"({"status":"start","value":1,"name":"3"})";
  { std::ofstream(file, std::ios::binary) << whole << "\n" << R"({"status":"comp)"; }
  FileAnalytics analytics(file);
  analytics.SendProgression(ProgressionStatus::fail, "3");
  analytics.SendProgression(ProgressionStatus::start, "3");
  EXPECT_EQ(ReadLines(file), (std::vector<std::string>{whole, R"({"status":"comp)",
                                                       R"({"status":"fail","value":3,"name":"3"})", whole}));
  EXPECT_EQ(analytics.keepProblem(), "");
}

// A disk that fills in the middle of a line, or before it, leaves the log as it was: the part
// written is taken back. The loss is told until the end of the run, after later events land.
TEST_F(FileAnalyticsTest, ALineCutShortIsTakenBackAndTheLossIsKept) {
  const fs::path file = dir_ / "analytics.jsonl";
  const std::string before = "{\"status\":\"start\",\"value\":1,\"name\":\"0\"}\n";
  const struct {
    const char* name;
    std::size_t room;  // bytes the disk takes past the file's end
    std::string problem;
  } cases[] = {
      {"mid-line", 10, "the disk took 10 of its 43 bytes"},
      {"no room", 0, "File too large"},
  };
  for (const auto& c : cases) {
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
    std::vector<std::string> errors;
    auto old = Log::SetSink([&](LogLevel level, std::string_view, std::string_view message) {
      if (level == LogLevel::error) errors.emplace_back(message);
    });
    FileAnalytics analytics(file);
    {
      const test_support::FileSizeLimit full(before.size() + c.room);
      analytics.SendProgression(ProgressionStatus::complete, "0");
    }
    Log::SetSink(old);
    EXPECT_EQ(ReadAll(file), before) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    const std::string problem = "1 progression event not written to " + file.string() + ": " + c.problem;
    EXPECT_EQ(analytics.keepProblem(), problem) << c.name;
    analytics.SendProgression(ProgressionStatus::start, "1");
    EXPECT_EQ(ReadLines(file).size(), 2u) << c.name;
    EXPECT_EQ(analytics.keepProblem(), problem) << c.name;
  }
}

}  // namespace
}  // namespace engine
