#include "engine/prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct LogLine {
  LogLevel level;
  std::string tag;
  std::string message;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A fresh folder per test and a record of what was logged.
class FilePrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "crossroads-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    oldSink_ = Log::SetSink([this](LogLevel level, std::string_view tag, std::string_view message) {
      log_.push_back({level, std::string(tag), std::string(message)});
    });
  }
  void TearDown() override {
    Log::SetSink(oldSink_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::vector<LogLine> Lines(LogLevel level) const {
    std::vector<LogLine> lines;
    for (const auto& line : log_)
      if (line.level == level) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
  std::vector<LogLine> log_;
  Log::Sink oldSink_;
};

TEST_F(FilePrefsTest, ReopenReadsWhatWasWrittenIntoANewFolder) {
  const fs::path file = dir_ / "save" / "nested" / "prefs.json";
  {
    FilePrefs prefs(file);
    prefs.SetInt("level", 3);
    prefs.SetInt("chGood12", -2);
    prefs.SetInt("level", 4);  // the last write wins
    prefs.SetInt("max", std::numeric_limits<std::int32_t>::max());
    prefs.SetInt("min", std::numeric_limits<std::int32_t>::min());
    EXPECT_TRUE(prefs.lastWriteOk());
  }
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  FilePrefs reopened(file);
  EXPECT_EQ(reopened.GetInt("level"), 4);
  EXPECT_EQ(reopened.GetInt("chGood12"), -2);
  EXPECT_EQ(reopened.GetInt("max"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(reopened.GetInt("min"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(reopened.GetInt("upg0"), 0);
  EXPECT_FALSE(reopened.HasKey("upg0"));
  EXPECT_TRUE(reopened.movedAside().empty());
  EXPECT_TRUE(log_.empty());
}

TEST_F(FilePrefsTest, MissingFileIsAnEmptyStoreAndCreatesNothingUntilASet) {
  const fs::path file = dir_ / "prefs.json";
  FilePrefs prefs(file);
  EXPECT_TRUE(prefs.values().empty());
  EXPECT_EQ(prefs.GetInt("level"), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(log_.empty());
}

struct CorruptCase {
  const char* name;
  const char* text;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class CorruptFilePrefsTest : public FilePrefsTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptFilePrefsTest, IsMovedAsideWithAWarningNamingBothPaths) {
  const fs::path file = dir_ / "prefs.json";
  WriteFile(file, GetParam().text);

  FilePrefs prefs(file);
  EXPECT_TRUE(prefs.values().empty());
  const fs::path aside = prefs.movedAside();
  ASSERT_FALSE(aside.empty());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(ReadFile(aside), GetParam().text);  // kept byte for byte
  EXPECT_EQ(aside.parent_path(), file.parent_path());
  const std::string prefix = file.filename().string() + ".corrupt-";
  const std::string name = aside.filename().string();
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  EXPECT_EQ(name.size(), prefix.size() + 15) << name;  // YYYYMMDDTHHMMSS
  EXPECT_EQ(name[prefix.size() + 8], 'T') << name;

  auto warnings = Lines(LogLevel::warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].tag, "save");
  EXPECT_NE(warnings[0].message.find(file.string()), std::string::npos) << warnings[0].message;
  EXPECT_NE(warnings[0].message.find(aside.string()), std::string::npos) << warnings[0].message;

  // The store goes on working with a fresh file.
  prefs.SetInt("level", 1);
  EXPECT_TRUE(prefs.lastWriteOk());
  EXPECT_EQ(FilePrefs(file).GetInt("level"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, CorruptFilePrefsTest,
    ::testing::Values(CorruptCase{"Empty", ""}, CorruptCase{"Truncated", "{\"level\": 3"},
                      CorruptCase{"Array", "[1, 2]"}, CorruptCase{"Number", "42"},
                      CorruptCase{"Fraction", "{\"level\": 1.5}"}, CorruptCase{"Text", "{\"level\": \"3\"}"},
                      CorruptCase{"Bool", "{\"level\": true}"}, CorruptCase{"Null", "{\"level\": null}"},
                      CorruptCase{"AboveInt32", "{\"level\": 2147483648}"},
                      CorruptCase{"BelowInt32", "{\"level\": -2147483649}"},
                      CorruptCase{"OneBadAmongGood", "{\"level\": 2, \"upg0\": [1]}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilePrefsTest, ASecondCorruptFileNeverOverwritesTheFirstCopy) {
  const fs::path file = dir_ / "prefs.json";
  WriteFile(file, "first");
  const fs::path first = FilePrefs(file).movedAside();
  WriteFile(file, "second");
  const fs::path second = FilePrefs(file).movedAside();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadFile(first), "first");
  EXPECT_EQ(ReadFile(second), "second");
}

TEST_F(FilePrefsTest, AnUnreadablePathIsMovedAside) {
  const fs::path file = dir_ / "prefs.json";
  fs::create_directory(file);  // reading a folder fails, even for root
  FilePrefs prefs(file);
  EXPECT_FALSE(prefs.movedAside().empty());
  EXPECT_TRUE(fs::is_directory(prefs.movedAside()));
  EXPECT_EQ(Lines(LogLevel::warning).size(), 1u);
  prefs.SetInt("level", 2);
  EXPECT_TRUE(prefs.lastWriteOk());
  EXPECT_EQ(FilePrefs(file).GetInt("level"), 2);
}

TEST_F(FilePrefsTest, ACorruptFileThatCannotBeMovedAsideIsNeverOverwritten) {
  // The file's own name fits, but the name it would be moved to is too long for the file system.
  const fs::path file = dir_ / (std::string(240, 'p') + ".json");
  WriteFile(file, "not json");
  FilePrefs prefs(file);
  EXPECT_TRUE(prefs.movedAside().empty());
  EXPECT_FALSE(prefs.writable());
  auto warnings = Lines(LogLevel::warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].message.find(file.string()), std::string::npos);

  prefs.SetInt("level", 5);
  EXPECT_FALSE(prefs.lastWriteOk());
  EXPECT_EQ(prefs.GetInt("level"), 5);  // kept in memory for this run
  EXPECT_EQ(ReadFile(file), "not json");
  EXPECT_FALSE(Lines(LogLevel::error).empty());
}

TEST_F(FilePrefsTest, AFailedWriteKeepsThePreviousFile) {
  const fs::path file = dir_ / "prefs.json";
  FilePrefs prefs(file);
  prefs.SetInt("level", 1);
  ASSERT_TRUE(prefs.lastWriteOk());
  const std::string before = ReadFile(file);

  // A folder where the temporary file goes makes the write fail, even for root.
  const fs::path tmp = file.string() + ".tmp";
  fs::create_directory(tmp);
  prefs.SetInt("level", 2);
  EXPECT_FALSE(prefs.lastWriteOk());
  EXPECT_EQ(prefs.GetInt("level"), 2);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(FilePrefs(file).GetInt("level"), 1);
  auto errors = Lines(LogLevel::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].tag, "save");
  EXPECT_NE(errors[0].message.find(file.string()), std::string::npos);

  // Once the obstacle is gone the next write saves everything held in memory.
  fs::remove(tmp);
  prefs.SetInt("chGood0", 1);
  EXPECT_TRUE(prefs.lastWriteOk());
  FilePrefs reopened(file);
  EXPECT_EQ(reopened.GetInt("level"), 2);
  EXPECT_EQ(reopened.GetInt("chGood0"), 1);
}

}  // namespace
}  // namespace engine
