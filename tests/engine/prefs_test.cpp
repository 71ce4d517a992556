#include "engine/prefs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo
#include <sys/wait.h>
#include <unistd.h>   // fork

#include <cstdlib>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "support/file_size_limit.h"
#include "support/scratch.h"

namespace engine {
namespace {

using test_support::ReadFile;

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;

// Holds copies of the text, because the sink receives string views that need not outlive the call.
struct LogLine {
  LogLevel level;
  std::string tag;
  std::string message;
};


// Replaces the whole content. The stream closes when the function returns, so the text is in the
// file before a store opens it.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A fresh folder per test and a record of what was logged.
class FilePrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "crossroads-prefs-XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so it needs the string's own
    // writable buffer, and it creates the folder as well.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The lambda captures this fixture, so it must not stay installed after the test. The sink it
    // replaces is kept for TearDown to put back.
    oldSink_ = Log::SetSink([this](LogLevel level, std::string_view tag, std::string_view message) {
      log_.push_back({level, std::string(tag), std::string(message)});
    });
  }
  void TearDown() override {
    Log::SetSink(oldSink_);
    // With an error code, a failed cleanup is ignored instead of throwing out of TearDown.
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
  // No temporary file is left beside the save.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"prefs.json"});
  // Readable as any file the process makes (the umask's mode, not a temporary file's private one).
  const mode_t mask = ::umask(022);
  FilePrefs(file).SetInt("level", 4);
  ::umask(mask);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                fs::perms::others_read);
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

// A named text of a store (a case of a table); a view, so that a text may hold a NUL.
struct CorruptCase {
  const char* name;
  std::string_view text;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

// The parameter comes in through WithParamInterface because TestWithParam derives from Test itself
// and would add a second Test base beside the fixture's.
class CorruptFilePrefsTest : public FilePrefsTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptFilePrefsTest, IsMovedAsideWithAWarningNamingBothPaths) {
  const fs::path file = dir_ / "prefs.json";
  WriteFile(file, std::string(GetParam().text));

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

// Only a text that is not one JSON object is moved aside.
INSTANTIATE_TEST_SUITE_P(
    Contents, CorruptFilePrefsTest,
    ::testing::Values(CorruptCase{"Empty", ""}, CorruptCase{"Truncated", "{\"level\": 3"},
                      CorruptCase{"Array", "[1, 2]"}, CorruptCase{"Number", "42"},
                      CorruptCase{"TrailingText", "{\"level\": 3} x"}, CorruptCase{"TwoObjects", "{} {}"},
                      CorruptCase{"MissingComma", "{\"a\": 1 \"b\": 2}"}, CorruptCase{"TrailingComma", "{\"a\": 1,}"},
                      CorruptCase{"BareKey", "{level: 1}"}, CorruptCase{"BadEscape", "{\"a\": \"\\x\"}"},
                      CorruptCase{"NulsAfterATruncatedKey", "{\"level\": 2, \"a\0b\": 1\0\0"sv},
                      CorruptCase{"BinaryGarbage", "\0\xff\xfe{\"level\": 2}"sv},
                      CorruptCase{"BadNumber", "{\"a\": 01}"}, CorruptCase{"BadNestedValue", "{\"a\": [1, {\"b\" 2}]}"},
                      CorruptCase{"UnclosedNesting", "{\"a\": [[[1]]}"}),
    [](const auto& info) { return std::string(info.param.name); });

// The case's text is the JSON of a member the game does not own.
class KeptValuePrefsTest : public FilePrefsTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(KeptValuePrefsTest, IsKeptAndWrittenBackUnchanged) {
  const fs::path file = dir_ / "prefs.json";
  const std::string value(GetParam().text);
  WriteFile(file, "{\"level\": 7, \"other\": " + value + ", \"chGood0\": -2}");

  FilePrefs prefs(file);
  EXPECT_TRUE(prefs.movedAside().empty());
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(prefs.GetInt("level"), 7);
  EXPECT_EQ(prefs.GetInt("chGood0"), -2);
  EXPECT_EQ(prefs.GetInt("other"), 0);  // not an integer of the store: reads as missing
  EXPECT_FALSE(prefs.HasKey("other"));
  ASSERT_EQ(prefs.kept().count("other"), 1u);
  EXPECT_EQ(prefs.kept().at("other"), value);

  prefs.SetInt("level", 8);
  ASSERT_TRUE(prefs.lastWriteOk());
  EXPECT_EQ(ReadFile(file), "{\n  \"chGood0\": -2,\n  \"level\": 8,\n  \"other\": " + value + "\n}\n");
  FilePrefs reopened(file);
  EXPECT_EQ(reopened.GetInt("level"), 8);
  EXPECT_EQ(reopened.kept().at("other"), value);
}

// 3.0 is whole but not written as an integer, and 2147483648 and -2147483649 lie one outside the
// 32-bit range. The 30-digit number and 1e400 fit neither a 64-bit integer nor a double exactly,
// so they survive only if carried as text.
INSTANTIATE_TEST_SUITE_P(
    Values, KeptValuePrefsTest,
    ::testing::Values(CorruptCase{"Float", "0.5"}, CorruptCase{"FloatWithExponent", "1E-7"},
                      CorruptCase{"WholeFloat", "3.0"}, CorruptCase{"Text", "\"loud \\u00e9\\n\""},
                      CorruptCase{"Bool", "true"}, CorruptCase{"Null", "null"},
                      CorruptCase{"AboveInt32", "2147483648"}, CorruptCase{"BelowInt32", "-2147483649"},
                      CorruptCase{"BeyondInt64", "123456789012345678901234567890"},
                      CorruptCase{"BeyondDouble", "1e400"}, CorruptCase{"List", "[1, [2.5, {\"a\": null}], \"x\"]"},
                      CorruptCase{"Object", "{\"volume\": 0.5, \"muted\": false}"}, CorruptCase{"EmptyList", "[]"},
                      CorruptCase{"EmptyObject", "{}"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored file, the level the game reads from it, and the file once the game has written
// chGood0 (empty: the file is moved aside, byte for byte, and play starts from the first level).
struct StoredFile {
  const char* name;
  std::string_view stored;
  std::int32_t level;
  std::string_view written;
};

void PrintTo(const StoredFile& c, std::ostream* os) { *os << c.name; }

class StoredFilePrefsTest : public FilePrefsTest, public ::testing::WithParamInterface<StoredFile> {};

TEST_P(StoredFilePrefsTest, KeepsEveryMemberNotTheGamesAsItWasWritten) {
  const StoredFile& c = GetParam();
  const fs::path file = dir_ / "prefs.json";
  WriteFile(file, std::string(c.stored));
  {
    FilePrefs prefs(file);
    EXPECT_EQ(prefs.GetInt("level"), c.level);
    if (c.written.empty()) {
      ASSERT_FALSE(prefs.movedAside().empty());
      EXPECT_EQ(ReadFile(prefs.movedAside()), c.stored);
    } else {
      EXPECT_TRUE(prefs.movedAside().empty());
      EXPECT_TRUE(log_.empty());
    }
    prefs.SetInt("chGood0", 1);
    ASSERT_TRUE(prefs.saved());
  }
  const std::string expected = c.written.empty() ? "{\n  \"chGood0\": 1\n}\n" : std::string(c.written);
  EXPECT_EQ(ReadFile(file), expected);
  // Read again and written again, it stays the same.
  FilePrefs reopened(file);
  EXPECT_EQ(reopened.GetInt("level"), c.level);
  reopened.SetInt("chGood0", 1);
  EXPECT_EQ(ReadFile(file), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoredFilePrefsTest,
    ::testing::Values(
        // JavaScript's JSON.stringify writes a lone surrogate as its escape.
        StoredFile{"LoneSurrogateInKey", R"({"level": 7, "\ud800": 1})", 7,
                   "{\n  \"chGood0\": 1,\n  \"level\": 7,\n  \"\\ud800\": 1\n}\n"},
        StoredFile{"LoneSurrogateInValue", R"({"level": 7, "name": "\udc00\ud800"})", 7,
                   "{\n  \"chGood0\": 1,\n  \"level\": 7,\n  \"name\": \"\\udc00\\ud800\"\n}\n"},
        // Escapes the store would not write stay as they were: a pair, a capital, a NUL.
        StoredFile{"EscapesInKeys", R"({"\ud83d\ude00": 0.5, "caf\u00E9": 2, "a\u0000b": 1, "level": 3})", 3,
                   "{\n  \"a\\u0000b\": 1,\n  \"caf\\u00E9\": 2,\n  \"chGood0\": 1,\n  \"level\": 3,\n"
                   "  \"\\ud83d\\ude00\": 0.5\n}\n"},
        // A NUL or a control character as it is inside a string (a JavaScript string may hold one).
        StoredFile{"RawNulInKeyAndValue", "{\"level\": 2, \"a\0b\": \"\x01\0\"}"sv, 2,
                   "{\n  \"a\0b\": \"\x01\0\",\n  \"chGood0\": 1,\n  \"level\": 2\n}\n"sv},
        StoredFile{"NestedForeignObject", R"({"level": 4, "app": {"\ud800": [1, "\u0000"], "deep": {"x": 1e400}}})", 4,
                   "{\n  \"app\": {\"\\ud800\": [1, \"\\u0000\"], \"deep\": {\"x\": 1e400}},\n  \"chGood0\": 1,\n"
                   "  \"level\": 4\n}\n"},
        // The game's key spelled with an escape is the game's key; the last spelling counts.
        StoredFile{"GameKeySpelledTwice", R"({"level": 1, "\u006cevel": 5, "n": -0})", 5,
                   "{\n  \"chGood0\": 1,\n  \"\\u006cevel\": 5,\n  \"n\": -0\n}\n"},
        StoredFile{"NotAnObject", R"([{"level": 3}])", 0, ""},
        StoredFile{"Garbage", "\x89PNG\r\n\x1a\n\0\0{\"level\": 3}"sv, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrefsText, FormatReadsBackToTheSameContents) {
  PrefsContents contents;
  contents.ints = {{"level", 3}, {"", -1}, {"k\u00e9y \"quoted\"", std::numeric_limits<std::int32_t>::min()}};
  contents.kept = {{"volume", "0.5"}, {"deep", std::string(5000, '[') + std::string(5000, ']')},
                   {"\xED\xA0\x80", "true"}, {"a\0b\x01"s, "\"\0\""s}};
  contents.keyTexts = {{"\xED\xA0\x80", R"("\uD800")"}};  // a lone surrogate, as it was spelled
  std::string error;
  const auto back = ParsePrefsText(FormatPrefsText(contents), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, contents);
  EXPECT_EQ(FormatPrefsText(PrefsContents{}), "{}\n");
}

TEST(PrefsText, DeepNestingIsReadWithoutRecursionAndAKeyTwiceKeepsTheLast) {
  std::string error;
  // At 200000 levels, a parser that called itself once per level would risk running out of stack.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // The second "a" comes after the deep value, so reading 2 also shows that parsing resumed at the
  // right place behind it.
  const auto contents = ParsePrefsText("{\"a\": 1, \"deep\": " + deep + ", \"a\": 2}", error);
  ASSERT_TRUE(contents) << error;
  EXPECT_EQ(contents->ints.at("a"), 2);
  EXPECT_EQ(contents->kept.at("deep").size(), deep.size());
  // A key that was an integer and then something else is kept, not read.
  const auto changed = ParsePrefsText("{\"a\": 1, \"a\": 0.5}", error);
  ASSERT_TRUE(changed);
  // A key belongs to one of the two maps at a time: the later 0.5 has to take it out of ints, or
  // the key would be written twice.
  EXPECT_EQ(changed->ints.count("a"), 0u);
  EXPECT_EQ(changed->kept.at("a"), "0.5");
  // The nesting is never closed, so the parser must report an error at the end of the text.
  EXPECT_FALSE(ParsePrefsText(std::string(200000, '['), error));
}

TEST_F(FilePrefsTest, SettingAKeptKeyMakesItTheStoresInteger) {
  const fs::path file = dir_ / "prefs.json";
  WriteFile(file, "{\"level\": \"three\", \"volume\": 0.5}");
  FilePrefs prefs(file);
  EXPECT_EQ(prefs.GetInt("level"), 0);
  // The text "three" was kept under this key. Setting an integer drops it, while volume, which was
  // not set, stays as it was.
  prefs.SetInt("level", 3);
  EXPECT_EQ(prefs.kept().count("level"), 0u);
  EXPECT_EQ(ReadFile(file), "{\n  \"level\": 3,\n  \"volume\": 0.5\n}\n");
}

TEST_F(FilePrefsTest, SetIntsWritesTheFileOnceWithEveryKeyAndTellsOfEach) {
  const fs::path file = dir_ / "prefs.json";
  FilePrefs prefs(file);
  prefs.SetInt("level", 1);
  std::vector<std::pair<std::string, std::int32_t>> told;
  // Installed after level was set, so told holds just the two keys of SetInts. The hook opens
  // another store on the same file to see what is on disk at that moment.
  prefs.onSet = [&](const std::string& key, std::int32_t value) {
    told.emplace_back(key, value);
    // Told before the one write: the file still holds none of the new values.
    EXPECT_EQ(FilePrefs(file).GetInt("chGood0"), 0);
  };
  prefs.SetInts({{"chGood0", 1}, {"chBooked0", 33}});
  // The hook runs once per key, in the order the keys were passed.
  EXPECT_EQ(told, (std::vector<std::pair<std::string, std::int32_t>>{{"chGood0", 1}, {"chBooked0", 33}}));
  ASSERT_TRUE(prefs.lastWriteOk());
  FilePrefs reopened(file);
  EXPECT_EQ(reopened.GetInt("chGood0"), 1);
  EXPECT_EQ(reopened.GetInt("chBooked0"), 33);
  // A write saves the whole store, so level is still there although this call did not name it.
  EXPECT_EQ(reopened.GetInt("level"), 1);
}

TEST_F(FilePrefsTest, AFailedSetIntsWritesNoneOfItsKeys) {
  const fs::path file = dir_ / "prefs.json";
  FilePrefs prefs(file);
  prefs.SetInt("chGood0", 1);
  {
    const test_support::FileSizeLimit full(0);  // the next write fails
    prefs.SetInts({{"chGood0", 2}, {"chBooked0", 1}});
  }
  EXPECT_FALSE(prefs.lastWriteOk());
  EXPECT_FALSE(prefs.saved());
  EXPECT_EQ(prefs.saveProblem(), "cannot write " + file.string() + ": File too large");
  FilePrefs reopened(file);
  EXPECT_EQ(reopened.GetInt("chGood0"), 1);
  EXPECT_FALSE(reopened.HasKey("chBooked0"));
  // The next write that succeeds saves everything again.
  prefs.SetInt("level", 1);
  EXPECT_TRUE(prefs.saved());
  EXPECT_EQ(FilePrefs(file).GetInt("chBooked0"), 1);
}

// Links planted beside the save, under the temporary file's old fixed name and under its
// pattern, are never written through, nor is a file created where a dangling one points.
TEST_F(FilePrefsTest, APlantedLinkInPlaceOfTheTemporaryFileIsNeverWrittenThrough) {
  const fs::path file = dir_ / "prefs.json";
  const fs::path outside = dir_ / "outside.txt";
  WriteFile(outside, "precious");
  fs::create_symlink(outside, file.string() + ".tmp");
  const fs::path target = dir_ / "created.txt";
  fs::create_symlink(target, file.string() + ".tmp-XXXXXX");
  FilePrefs prefs(file);
  prefs.SetInt("level", 4);
  EXPECT_TRUE(prefs.lastWriteOk());
  prefs.SetInt("level", 5);
  EXPECT_TRUE(prefs.lastWriteOk());
  EXPECT_EQ(ReadFile(outside), "precious");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file)));
  EXPECT_EQ(FilePrefs(file).GetInt("level"), 5);
}

TEST_F(FilePrefsTest, APipeInPlaceOfTheFileIsMovedAsideNotWaitedOn) {
  const fs::path file = dir_ / "prefs.json";
  // Opening a pipe for reading normally blocks until some process opens it for writing, so a store
  // that simply opened the path would hang here.
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  FilePrefs prefs(file);
  EXPECT_FALSE(prefs.movedAside().empty());
  prefs.SetInt("level", 2);
  EXPECT_TRUE(prefs.lastWriteOk());
  EXPECT_EQ(FilePrefs(file).GetInt("level"), 2);
}

TEST_F(FilePrefsTest, ASecondCorruptFileNeverOverwritesTheFirstCopy) {
  const fs::path file = dir_ / "prefs.json";
  WriteFile(file, "first");
  // The temporary store is gone after this line, and the path is free again for the second corrupt
  // file.
  const fs::path first = FilePrefs(file).movedAside();
  WriteFile(file, "second");
  const fs::path second = FilePrefs(file).movedAside();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  // The time stamp counts whole seconds, and both moves can fall within the same one, so the stamp
  // alone does not make the names differ.
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadFile(first), "first");
  EXPECT_EQ(ReadFile(second), "second");
}

TEST_F(FilePrefsTest, AnUnreadablePathIsMovedAside) {
  const fs::path file = dir_ / "prefs.json";
  fs::create_directory(file);  // reading a folder fails, even for root
  FilePrefs prefs(file);
  EXPECT_FALSE(prefs.movedAside().empty());
  // The folder itself was renamed, not emptied or replaced, which leaves the path free for a
  // regular file.
  EXPECT_TRUE(fs::is_directory(prefs.movedAside()));
  EXPECT_EQ(Lines(LogLevel::warning).size(), 1u);
  prefs.SetInt("level", 2);
  EXPECT_TRUE(prefs.lastWriteOk());
  EXPECT_EQ(FilePrefs(file).GetInt("level"), 2);
}

TEST_F(FilePrefsTest, ACorruptFileThatCannotBeMovedAsideIsNeverOverwritten) {
  // The file's own name fits, but the name it would be moved to is too long for the file system.
  const fs::path file = dir_ / (std::string(240, 'p') + ".json");
  // The name has 245 characters, under the usual limit of 255. With ".corrupt-" and the
  // 15-character stamp it would have 269. The temporary name, at 249, still fits, so it is not the
  // name length that stops the later write.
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

  // A full disk (a file size limit, which binds root too) makes the write fail.
  {
    const test_support::FileSizeLimit full(4);
    prefs.SetInt("level", 2);
  }
  EXPECT_FALSE(prefs.lastWriteOk());
  EXPECT_EQ(prefs.GetInt("level"), 2);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(FilePrefs(file).GetInt("level"), 1);
  auto errors = Lines(LogLevel::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].tag, "save");
  EXPECT_NE(errors[0].message.find(file.string()), std::string::npos);
  // The cut-short temporary file is removed.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"prefs.json"});

  // Once there is room again the next write saves everything held in memory.
  prefs.SetInt("chGood0", 1);
  EXPECT_TRUE(prefs.lastWriteOk());
  FilePrefs reopened(file);
  EXPECT_EQ(reopened.GetInt("level"), 2);
  EXPECT_EQ(reopened.GetInt("chGood0"), 1);
}

// Two processes writing one file at once (two games on one folder where the folder's lock could
// not be had) write through temporary files of their own: no write fails, every reopen reads a
// whole file, and nothing is left beside it.
TEST_F(FilePrefsTest, TwoWritersAtOnceNeverShareATemporaryFile) {
  const fs::path file = dir_ / "prefs.json";
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      FilePrefs prefs(file);
      int failures = 0;
      for (int i = 0; i < 300; ++i) {
        prefs.SetInt(w == 0 ? "level" : "chGood0", i);
        failures += prefs.lastWriteOk() ? 0 : 1;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
  }
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(FilePrefs(file).movedAside().empty()) << "a torn file was read";
    int status = -1;
    ASSERT_EQ(::waitpid(writers[w], &status, 0), writers[w]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << w << " had a write fail";
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"prefs.json"});
}

}  // namespace
}  // namespace engine
