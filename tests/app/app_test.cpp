// The crossroads command: option parsing, the headless runner end to end, the saved progress
// across launches (a corrupt file, a relaunch in the middle of a level's end) and bad content.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>  // mkfifo

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/options.h"
#include "app/core/player.h"
#include "app/core/runner.h"
#include "app/core/session.h"
#include "engine/prefs.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "game/saved_progress.h"
#include "ui/fade.h"
#include "support/game_world.h"
#include "support/scratch.h"

namespace {

using test_support::ScratchDir;

namespace fs = std::filesystem;
using crossroads::Options;
using crossroads::ParseCommandLine;
using crossroads::ParsedCommand;


ParsedCommand Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "crossroads");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

std::vector<nlohmann::json> ReadLines(const fs::path& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --- options ---

TEST(Options, ParsesTheHeadlessRun) {
  const ParsedCommand c = Parse({"play", "--headless", "--answers", "0,1,0", "--seed", "7", "--levels", "5", "--fps", "30",
                                 "--fixed-step", "0.01", "--save-dir", "/tmp/s", "--trace", "t.jsonl", "--content", "c"});
  ASSERT_EQ(c.kind, ParsedCommand::Kind::run) << c.text;
  const Options& o = c.options;
  EXPECT_EQ(o.frontend, crossroads::Frontend::headless);
  EXPECT_EQ(o.answers, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.levels, 5);
  EXPECT_EQ(o.fps, 30);
  EXPECT_FLOAT_EQ(o.fixedStep, 0.01f);
  EXPECT_EQ(o.saveDir, "/tmp/s");
  EXPECT_EQ(Parse({}).options.frontend, crossroads::Frontend::automatic);
  EXPECT_EQ(Parse({"play", "--headless"}).options.fps, 60);
}

TEST(Options, HelpAndUsageErrors) {
  EXPECT_EQ(Parse({"--help"}).kind, ParsedCommand::Kind::help);
  EXPECT_EQ(Parse({"play", "-h"}).kind, ParsedCommand::Kind::help);
  EXPECT_EQ(Parse({"play", "--headless", "--help"}).kind, ParsedCommand::Kind::help);
  const std::vector<std::vector<const char*>> bad = {
      {"play", "--headless", "--answers", "0,2"},
      {"play", "--headless", "--answers", "0,,1"},
      {"play", "--headless", "--answers"},
      {"play", "--headless", "--levels", "0"},
      {"play", "--headless", "--seed", "-1"},
      {"play", "--headless", "--fps", "sixty"},
      {"play", "--headless", "--fixed-step", "0"},
      {"play", "--answers", "0"},  // a headless option without --headless
      {"play", "--text", "--headless"},
      {"play", "--bogus"},
      {"play", "--window", "--window-size", "720"},
      {"play", "--window", "--window-size", "0x1280"},
      {"--headless", "play"},
  };
  for (const auto& args : bad) {
    const ParsedCommand c = Parse(args);
    EXPECT_EQ(c.kind, ParsedCommand::Kind::error) << args.back();
    EXPECT_EQ(c.text.find('\n'), std::string::npos) << c.text;
    EXPECT_FALSE(c.text.empty());
  }
}

// The help fits an 80-column terminal, and its option lines name exactly the options the
// parser takes: none missing, none the parser would call unknown.
TEST(Options, TheHelpFitsEightyColumnsAndListsEveryOption) {
  const std::string help = crossroads::HelpText();
  std::set<std::string> listed;
  for (const std::string& line : SplitLines(help)) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    // An option's line: two spaces, then its names ("-h, --help"), then its argument or text.
    if (!line.starts_with("  -")) continue;
    std::istringstream words(line);
    for (std::string word; words >> word && word.starts_with("-");) {
      if (word.ends_with(",")) word.pop_back();
      listed.insert(word);
    }
  }
  std::set<std::string> taken;
  for (std::string_view name : crossroads::OptionNames()) {
    taken.insert(std::string(name));
    const ParsedCommand c = Parse({"play", std::string(name).c_str()});
    if (c.kind == ParsedCommand::Kind::error) {
      EXPECT_FALSE(c.text.starts_with("unknown option")) << c.text;
      EXPECT_EQ(c.text.find("not handled"), std::string::npos) << c.text;
    }
  }
  EXPECT_EQ(listed, taken);
  EXPECT_TRUE(Parse({"play", "--bogus"}).text.starts_with("unknown option")) << "the check above would see nothing";
}

// --- the runner ---

struct RunResult {
  int status;
  std::vector<std::string> out;
  std::string err;
};

RunResult PlayHeadless(Options options) {
  options.frontend = crossroads::Frontend::headless;
  if (options.contentDir.empty()) options.contentDir = game_test::EventListContent();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = crossroads::RunHeadless(options);
  std::fflush(stdout);
  RunResult r{status, SplitLines(::testing::internal::GetCapturedStdout()), ::testing::internal::GetCapturedStderr()};
  return r;
}

// A trace that cannot be written whole fails the run with one line, and a trace naming a file
// of the save folder is refused before anything is opened.
TEST(Runner, ATraceThatCannotBeWrittenFailsTheRun) {
  Options o;
  const ScratchDir save("trace_full");
  o.saveDir = save.path;
  o.traceFile = "/dev/full";
  o.levels = 1;
  const RunResult r = PlayHeadless(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "crossroads: trace: cannot write /dev/full: No space left on device\n");
}

// An output (--trace, --screenshot) onto any file of the save folder, also through a link or a
// hard link, or onto what is not a file, is refused before anything is opened.
TEST(Options, AnOutputOntoTheSaveOrOntoAPipeIsAUsageError) {
  const ScratchDir save("output_clash");
  const ScratchDir elsewhere("output_elsewhere");
  fs::create_directories(save.path / "sub");
  fs::create_symlink(save.path / "prefs.json", save.path / "link.jsonl");  // dangling: no save yet
  const std::string dir = save.path.string();
  { std::ofstream(save.path / "analytics.jsonl") << "{}\n"; }
  fs::create_hard_link(save.path / "analytics.jsonl", elsewhere.path / "hard.jsonl");
  const std::string pipe = (elsewhere.path / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  fs::create_symlink(pipe, elsewhere.path / "to-pipe");
  const std::string folder = elsewhere.path.string();
  const std::string saveFile = " is the save file ";
  const struct {
    std::string file;
    std::string error;  // after "--trace FILE" or "--screenshot FILE"
  } cases[] = {
      {dir + "/prefs.json", saveFile + dir + "/prefs.json; choose another file"},
      {dir + "/sub/../prefs.json", saveFile + dir + "/prefs.json; choose another file"},
      {dir + "/link.jsonl", saveFile + dir + "/prefs.json; choose another file"},
      {dir + "/prefs.json.tmp-Ab12Cd", saveFile + dir + "/prefs.json.tmp-Ab12Cd; choose another file"},
      {dir + "/prefs.json.corrupt-20270101T000000", saveFile + dir + "/prefs.json.corrupt-20270101T000000; choose another file"},
      {dir + "/analytics.jsonl", saveFile + dir + "/analytics.jsonl; choose another file"},
      {folder + "/hard.jsonl", saveFile + dir + "/analytics.jsonl; choose another file"},
      {dir + "/crossroads.lock", saveFile + dir + "/crossroads.lock; choose another file"},
      {pipe, " is a named pipe, not a file; choose a file"},
      {folder + "/to-pipe", " is a named pipe, not a file; choose a file"},
      {folder, " is a folder, not a file; choose a file"},
  };
  for (const auto& c : cases) {
    for (const char* option : {"--trace", "--screenshot"}) {
      const ParsedCommand p = Parse({"play", "--window", "--save-dir", dir.c_str(), option, c.file.c_str()});
      ASSERT_EQ(p.kind, ParsedCommand::Kind::error) << option << " " << c.file;
      EXPECT_EQ(p.text, option + (" " + c.file) + c.error);
    }
  }
  EXPECT_FALSE(fs::exists(save.path / "prefs.json"));
  // Any other file, also in the save folder, and the character devices are outputs.
  for (const std::string& other : {dir + "/trace.jsonl", std::string("/dev/null"), std::string("/dev/full")}) {
    for (const char* option : {"--trace", "--screenshot"}) {
      EXPECT_EQ(Parse({"play", "--window", "--save-dir", dir.c_str(), option, other.c_str()}).kind, ParsedCommand::Kind::run)
          << option << " " << other;
    }
  }
  // A pipe that appears after the check is refused when the trace is opened, never waited on.
  Options o;
  o.saveDir = save.path;
  o.traceFile = pipe;
  o.levels = 1;
  const RunResult r = PlayHeadless(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "crossroads: trace: cannot write " + pipe + ": No such device or address\n");
}

TEST(Runner, FiveLevelsToTheFirstGalleryWithTheSaveWrittenInOrder) {
  Options o;
  const ScratchDir save("five");
  o.saveDir = save.path;
  o.traceFile = o.saveDir / "trace.jsonl";
  o.answers = {0, 1, 0};
  o.levels = 5;
  const RunResult r = PlayHeadless(o);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 5u);
  EXPECT_EQ(r.out[0], "level 1: answers 0,1,0; meter 0.80; verdict good; upgrade good");
  EXPECT_EQ(r.out[4], "level 5: answers 0,0,0; meter 1.00; verdict good; gallery of character 1 (good)");

  // Each level's writes: its verdict, its upgrade slot at the tap, then "level" in the very
  // frame of the reload.
  const auto trace = ReadLines(o.traceFile);
  std::vector<std::string> writes;
  std::map<std::string, long> frameOf;
  std::vector<long> reloads;
  for (const auto& rec : trace) {
    if (rec["type"] == "prefs") {
      writes.push_back(rec["key"].get<std::string>() + "=" + std::to_string(rec["value"].get<int>()));
      frameOf[writes.back()] = rec["frame"];
    }
    if (rec["type"] == "scene" && rec["reload"] > 0) reloads.push_back(rec["frame"]);
  }
  // The record of booked levels goes with each verdict: bit L booked, bit 5 + L good.
  EXPECT_EQ(writes, (std::vector<std::string>{"chGood0=1", "chBooked0=33", "upg0=1", "level=1", "chGood0=2",
                                              "chBooked0=99", "upg1=1", "level=2", "chGood0=3", "chBooked0=231",
                                              "upg2=1", "level=3", "chGood0=4", "chBooked0=495", "upg3=1", "level=4",
                                              "chGood0=5", "chBooked0=1023", "level=5"}));
  // The verdict and its record land in one write: the same frame.
  EXPECT_EQ(frameOf["chGood0=1"], frameOf["chBooked0=33"]);
  ASSERT_EQ(reloads.size(), 5u);
  EXPECT_EQ(frameOf["level=1"], reloads[0]);
  EXPECT_EQ(frameOf["level=5"], reloads[4]);
  // 3 s of game time and 1 s of real time at 60 frames a second, at least, after the tap.
  EXPECT_GE(frameOf["level=1"] - frameOf["upg0=1"], 240);

  int scenes = 0;
  for (const auto& rec : trace) {
    if (rec["type"] != "scene") continue;
    EXPECT_EQ(rec["level"], scenes) << "scene load " << scenes;
    ++scenes;
  }
  EXPECT_EQ(scenes, 6);
}

TEST(Runner, StoryEndsAfterTheFourthCharacterEvenWithMoreLevelsAsked) {
  Options o;
  const ScratchDir save("story");
  o.saveDir = save.path;
  o.seed = 3;
  o.levels = 25;
  const RunResult r = PlayHeadless(o);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 21u);
  EXPECT_NE(r.out[19].find("level 20: "), std::string::npos);
  EXPECT_NE(r.out[19].find("gallery of character 4"), std::string::npos);
  EXPECT_EQ(r.out[20], "the story is complete: all four characters are finished");
}

TEST(Runner, CorruptSaveIsMovedAsideAndTheStoryStartsOver) {
  Options o;
  const ScratchDir save("corrupt");
  o.saveDir = save.path;
  std::ofstream(o.saveDir / "prefs.json") << "{ \"level\": 7, oops";
  o.levels = 1;
  const RunResult r = PlayHeadless(o);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), 1u);
  EXPECT_EQ(r.out[0].rfind("level 1: ", 0), 0u);
  int asides = 0;
  for (const auto& entry : fs::directory_iterator(o.saveDir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("prefs.json.corrupt-", 0) == 0) {
      ++asides;
      std::ifstream in(entry.path());
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ \"level\": 7, oops");
      EXPECT_NE(r.err.find(entry.path().string()), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(asides, 1);
  EXPECT_NE(r.err.find((o.saveDir / "prefs.json").string()), std::string::npos) << r.err;
}

TEST(Runner, BadContentExitsOneWithALineNamingFileObjectAndField) {
  // Each case spoils one file of a copy of the content: the list of a component the game
  // indexes, a name a look gives that the looks library does not know, a sound's number.
  struct Case {
    const char* file;
    std::function<void(nlohmann::json&)> spoil;  // applied to every node of the file
    const char* message;
  } cases[] = {
      {"main.json",
       [](nlohmann::json& node) {
         if (!node.contains("components")) return;
         for (auto& c : node["components"]) {
           if (c["type"] == "Status") c["smileSprites"] = nlohmann::json::array({"sprites/face_sad.png"});
         }
       },
       "crossroads: content: main.json: Main/HUD/MoodMeter: Status: `smileSprites`: needs 3 sprites "
       "(negative, neutral, positive), has 1\n"},
      {"levels/event_list.json",
       [](nlohmann::json& node) {
         if (node.value("name", "") == "Neighbour") node["set"]["Model"]["Look"]["hair"] = "balt";
       },
       "crossroads: content: levels/event_list.json: EventList/Neighbour/Model: Look: `hair`: \"balt\" is not a "
       "hair style of poses/looks.json (bald, bun, curly, long, none, pigtails, ponytail, short)\n"},
      // The sound's recipes are checked too, though headless play makes no sound.
      {"audio/sounds.json",
       [](nlohmann::json& node) {
         if (node.contains("sounds")) node["sounds"]["tap"]["peak"] = 1e30;
       },
       "crossroads: content: audio/sounds.json: sounds.tap: `peak`: 1e+30 is out of range [0, 1]\n"},
  };
  for (const Case& c : cases) {
    const ScratchDir scratch("bad_content");
    const fs::path content = scratch.path / "content";
    fs::copy(game_test::EventListContent(), content, fs::copy_options::recursive);
    nlohmann::json json = nlohmann::json::parse(std::ifstream(content / c.file));
    std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& node) {
      c.spoil(node);
      if (node.contains("children")) {
        for (auto& child : node["children"]) walk(child);
      }
    };
    walk(json);
    std::ofstream(content / c.file) << json.dump();
    Options o;
    o.saveDir = scratch.path / "save";
    o.contentDir = content;
    const RunResult r = PlayHeadless(o);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_TRUE(r.out.empty()) << c.file;
    EXPECT_EQ(r.err, c.message);
  }
}

// The files that only frontends draw from are read by the start-up check too: the looks
// library (counts and numbers bounded), every animation controller (its own parse error, not a
// trigger missing in the level that uses it), every sprite (a PNG image that decodes) and the
// emojis, which appear only mid-level.
TEST(Runner, BadLooksControllersAndSpritesExitOneWithTheirOwnLine) {
  const auto looks = [](const std::function<void(nlohmann::json&)>& spoil) {
    return [spoil](const fs::path& file) {
      nlohmann::json json = nlohmann::json::parse(std::ifstream(file));
      spoil(json);
      std::ofstream(file) << json.dump();
    };
  };
  const auto text = [](std::string bytes) {
    return [bytes](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; };
  };
  // A PNG's signature and header for a picture of `width` x 1 pixels; the header is all that
  // is read before its size is refused.
  const auto pngHeader = [](std::uint32_t width) {
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\0\0\0\x0dIHDR", 8);
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((width >> shift) & 0xff);
    png += std::string("\0\0\0\x01\x08\x06\0\0\0", 9);
    return png + std::string(4, '\0');
  };
  struct Case {
    const char* file;
    std::function<void(const fs::path&)> spoil;
    std::string message;
  } cases[] = {
      {"poses/looks.json",
       looks([](nlohmann::json& j) {
         auto& parts = j["hair"]["short"]["parts"];
         while (parts.size() <= 64) parts.push_back(parts[0]);
       }),
       "crossroads: looks: looks.json: hair \"short\": `parts`: 65 parts, at most 64 in a style\n"},
      {"poses/looks.json", looks([](nlohmann::json& j) { j["extras"]["tie"]["parts"][0]["offset"] = {0, 1e30, 0}; }),
       "crossroads: looks: looks.json: extras \"tie\": parts[0]: `offset` must be [x, y, z] offsets from -4 to 4, got "
       "[0,1e+30,0]\n"},
      {"levels/level1.json",
       [](const fs::path& file) {
         nlohmann::json json = nlohmann::json::parse(std::ifstream(file));
         std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& node) {
           if (node.value("name", "") == "Grandpa") node["set"]["Model"]["Look"]["extras"] = std::vector<std::string>(17, "beard");
           if (node.contains("children")) {
             for (auto& child : node["children"]) walk(child);
           }
         };
         walk(json);
         std::ofstream(file) << json.dump();
       },
       "crossroads: content: levels/level1.json: Level1/Stage0/Grandpa/Model: Look: `extras`: 17 extras, at most 16\n"},
      {"animators/dog.json", text(""),
       "crossroads: animators/dog.json: Level3/Stage1/Dog: bad JSON at line 1, column 1: syntax error while parsing "
       "value - unexpected end of input; expected '[', '{', or a literal\n"},
      {"main.json",
       [](const fs::path& file) {
         // An emoji only the game spawns (no character holds one), in a file that is no JSON.
         std::ifstream in(file);
         std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         in.close();
         const std::string from = "\"emojiSad\": \"actors/emoji_sad.json\"";
         ASSERT_NE(json.find(from), std::string::npos);
         json.replace(json.find(from), from.size(), "\"emojiSad\": \"actors/emoji_spawned.json\"");
         std::ofstream(file) << json;
         std::ofstream(file.parent_path() / "actors/emoji_spawned.json") << "{";
       },
       "crossroads: actors/emoji_spawned.json: bad JSON at line 1, column 2: syntax error while parsing object key - "
       "unexpected end of input; expected string literal\n"},
      {"animators/ui_smile.json", text(R"({"states": [{"name": "idle", "length": -1}]})"),
       "crossroads: animators/ui_smile.json: Main/HUD/MoodMeter/Panel/Smile: `states[0].length`: expected seconds of 0 or "
       "more, got -1\n"},
      {"sprites/face_sad.png", text("GIF89a, not a PNG"),
       "crossroads: main.json: Main/HUD/MoodMeter: `smileSprites[0]`: sprite file \"sprites/face_sad.png\": not a PNG "
       "image\n"},
      {"sprites/face_sad.png",
       [](const fs::path& file) {
         std::ifstream in(file, std::ios::binary);
         const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         in.close();
         std::ofstream(file, std::ios::binary | std::ios::trunc) << png.substr(0, png.size() / 2);
       },
       "crossroads: main.json: Main/HUD/MoodMeter: `smileSprites[0]`: sprite file \"sprites/face_sad.png\": a PNG "
       "image that cannot be decoded (outofdata)\n"},
      {"sprites/face_sad.png", text(pngHeader(4096)),
       "crossroads: main.json: Main/HUD/MoodMeter: `smileSprites[0]`: sprite file \"sprites/face_sad.png\": 4096x1 "
       "pixels, at most 2048 on a side\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ScratchDir scratch("bad_drawn_content");
    const fs::path content = scratch.path / "content";
    fs::copy(CROSSROADS_CONTENT_DIR, content, fs::copy_options::recursive);
    c.spoil(content / c.file);
    Options o;
    o.saveDir = scratch.path / "save";
    o.contentDir = content;
    const RunResult r = PlayHeadless(o);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, c.message);
  }
}

// --- relaunch ---

// One launch over a save folder: plays with `answers` until the level's upgrade reveal or
// gallery opens ("close" there, as a player who stops at that screen) or on to the reload, the
// end of the story at the last gallery. The session then goes as a killed game goes. Returns
// the preferences written, "key=value".
enum class Until { screen, end };
std::vector<std::string> Launch(const Options& o, std::vector<int> answers, Until until) {
  std::string error;
  auto session = crossroads::Session::Open(o, error);
  EXPECT_NE(session, nullptr) << error;
  if (!session) return {};
  engine::World& world = session->world();
  crossroads::Player player(world, answers, std::nullopt);
  std::vector<std::string> writes;
  bool screen = false;
  bool storyEnd = false;
  world.trace().AddEventListener([&](const engine::TraceEvent& event) {
    player.See(event);
    const std::string_view type = event.type;
    if (type == "prefs") writes.push_back(std::string(event.Text("key")) + "=" + std::to_string(event.Int("value")));
    if ((type == "upgrade" || type == "gallery") && event.Text("op") == "show") screen = true;
    if (type == "gallery" && event.Text("op") == "end") storyEnd = true;
  });
  for (int frame = 0; frame < 60 * 120; ++frame) {
    session->Step(game_test::kFrame);
    player.AfterFrame();
    if ((until == Until::screen && screen) || storyEnd || world.reloadCount() == 1) return writes;
  }
  ADD_FAILURE() << "the launch did not get there";
  return writes;
}

void WriteSave(const fs::path& dir, const std::map<std::string, int>& keys) {
  nlohmann::json save = nlohmann::json::object();
  for (const auto& [key, value] : keys) save[key] = value;
  std::ofstream(dir / "prefs.json") << save.dump();
}

struct RelaunchCase {
  const char* name;
  std::map<std::string, int> save;  // the save before the first launch
  // Each launch's answers; every launch but the last stops at the level's screen.
  std::vector<std::vector<int>> launches;
  const char* character;            // "0": its keys are chGood0 and chBooked0
  int tally;                        // the verdict afterwards
  int record;                       // "chBooked" afterwards
  int level;                        // the level saved afterwards
};

// A level closed at its upgrade reveal or gallery is played again on the next start, and counts
// once: the replay's verdict replaces the earlier play's.
TEST(Session, AReplayedLevelCountsOnceWithTheReplaysVerdict) {
  using crossroads::saved::BookedBit;
  using crossroads::saved::GoodBit;
  const int firstFourGoodBadGoodGood = 15 | GoodBit(0) | GoodBit(2) | GoodBit(3);  // tally 2
  const RelaunchCase cases[] = {
      {"closed at the reveal, replayed bad", {}, {{0, 0, 0}, {1, 1, 1}}, "0", -1, BookedBit(0), 1},
      {"closed twice, replayed good", {}, {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}}, "0", 1, BookedBit(0) | GoodBit(0), 1},
      {"closed at the gallery, replayed good",
       {{"level", 4}, {"chGood0", 2}, {"chBooked0", firstFourGoodBadGoodGood}},
       {{1, 1, 1}, {0, 0, 0}},
       "0", 3, firstFourGoodBadGoodGood | BookedBit(4) | GoodBit(4), 5},
      // A save from before the record: its tally counts as it is, brought into [-5, 5].
      {"an old save with a tally out of range", {{"level", 2}, {"chGood0", 9}}, {{1, 1, 1}}, "0", 4, BookedBit(2), 3},
  };
  for (const RelaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    const ScratchDir save("replay");
    o.saveDir = save.path;
    o.contentDir = game_test::EventListContent();
    WriteSave(save.path, c.save);
    for (std::size_t i = 0; i < c.launches.size(); ++i) {
      Launch(o, c.launches[i], i + 1 < c.launches.size() ? Until::screen : Until::end);
    }
    const engine::FilePrefs prefs(save.path / "prefs.json");
    EXPECT_EQ(prefs.GetInt(std::string("chGood") + c.character), c.tally);
    EXPECT_EQ(prefs.GetInt(std::string("chBooked") + c.character), c.record);
    EXPECT_EQ(prefs.GetInt("level"), c.level);
  }
  // Each launch sent its start event: the level closed at its screen started twice.
  Options o;
  const ScratchDir save("replay_events");
  o.saveDir = save.path;
  o.contentDir = game_test::EventListContent();
  Launch(o, {0, 0, 0}, Until::screen);
  Launch(o, {0, 0, 0}, Until::end);
  std::vector<std::string> starts;
  for (const auto& line : ReadLines(o.saveDir / "analytics.jsonl")) {
    if (line["status"] == "start") starts.push_back(line["name"]);
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"0", "0"}));
}

// After the fourth character's gallery the story is complete: every relaunch plays its last
// level again, whatever the answers, and books nothing.
TEST(Session, RelaunchesAfterTheStoryIsCompleteChangeNoVerdict) {
  using crossroads::saved::BookedBit;
  using crossroads::saved::GoodBit;
  Options o;
  const ScratchDir save("story_complete");
  o.saveDir = save.path;
  o.contentDir = game_test::EventListContent();
  const int firstFour = 15 | GoodBit(0) | GoodBit(1) | GoodBit(2);  // tally 2
  WriteSave(save.path, {{"level", 19}, {"chGood0", 5}, {"chGood3", 2}, {"chBooked3", firstFour}});
  const auto first = Launch(o, {1, 1, 1}, Until::end);
  EXPECT_EQ(first, (std::vector<std::string>{"chGood3=1", "chBooked3=" + std::to_string(firstFour | BookedBit(4))}));
  for (int relaunch = 0; relaunch < 3; ++relaunch) {
    EXPECT_TRUE(Launch(o, {0, 0, 0}, Until::end).empty()) << "relaunch " << relaunch;
  }
  const engine::FilePrefs prefs(save.path / "prefs.json");
  EXPECT_EQ(prefs.GetInt("chGood3"), 1);
  EXPECT_EQ(prefs.GetInt("chGood0"), 5);
  EXPECT_EQ(prefs.GetInt("level"), 19);
}

// --- the simulated player ---

// The reveal opens under the end of the level's fade: the player taps "take it" only once it
// can be seen, a person's second after the fade has cleared, for a good and a bad reveal.
TEST(Player, TakesTheUpgradeASecondAfterTheRevealIsSeen) {
  for (const std::vector<int>& answers : {std::vector<int>{0, 0, 0}, std::vector<int>{1, 1, 1}}) {
    ScratchDir scratch("player_take");
    Options o;
    o.saveDir = scratch.path;
    std::string error;
    auto session = crossroads::Session::Open(o, error);
    ASSERT_NE(session, nullptr) << error;
    engine::World& world = session->world();
    crossroads::Player player(world, answers, std::nullopt);
    int shown = -1, taken = -1, frame = 0;
    world.trace().AddEventListener([&](const engine::TraceEvent& event) {
      player.See(event);
      if (event.type == "upgrade" && event.Text("op") == "show") shown = frame;
      if (event.type == "upgrade" && event.Text("op") == "take") taken = frame;
    });
    int clearFrom = -1;  // the first frame of the run of clear frames that goes on to the take
    for (frame = 1; frame < 60 * 120 && taken < 0; ++frame) {
      session->Step(game_test::kFrame);
      player.AfterFrame();
      const crossroads::Fade* fade = crossroads::Fade::Instance;
      const bool clear = fade && fade->panel && fade->panel->color.a <= 0.0f;
      if (!clear) clearFrom = -1;
      else if (clearFrom < 0) clearFrom = frame;
    }
    ASSERT_GE(shown, 0);
    ASSERT_GT(taken, shown);
    ASSERT_GE(clearFrom, 0) << "the take came under the fade";
    EXPECT_GT(clearFrom, shown) << "the reveal opens under the fade, which clears later";
    // Seen clear after the frame that cleared it, tapped after the frame a second later.
    EXPECT_EQ(taken - clearFrom, 60) << "a second (60 frames) after the fade cleared";
  }
}

}  // namespace
