// The shell around play in a window: pausing leaves the game's world alone (no frame, no
// record, no tap reaches it) and the run goes on exactly as one never paused; the settings
// screen writes the game's own settings keys and nothing else, and they come back at the next
// start; and the sound, recorded through OpenAL Soft's wave backend, is there when an answer is
// chosen and near-silence once everything is muted.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include <nlohmann/json.hpp>

#include "app/core/session.h"
#include "app/shell/menus.h"
#include "app/shell/shell.h"
#include "app/shell/shell_sound.h"
#include "app/window/gl_window.h"
#include "app/window/window_loop.h"
#include "audio/game_sounds.h"
#include "audio/openal_output.h"
#include "engine/prefs.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "ui/fade.h"
#include "ui/ui_controller.h"
#include "support/window_open.h"

namespace crossroads {
namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("crossroads-shell-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

using window_test::OpenWindow;

// Plays `frames` frames of the first level with a scripted player; with `pauseAt`, pauses
// there for `pausedFrames` frames (tapping an answer's place and pressing Escape's twin, the
// focus loss, meanwhile), then resumes. Returns the trace.
std::vector<std::string> PlayWithPause(int frames, int pauseAt, int pausedFrames, bool& skipped) {
  const fs::path save = FreshDir("pause-" + std::to_string(pauseAt));
  WindowSettings settings;
  settings.fixedFrame = true;
  std::string error;
  auto loop = OpenWindow(save, settings, {0, 1, 0}, error);
  skipped = !loop && error.starts_with("window:");
  EXPECT_TRUE(loop || skipped) << error;
  if (!loop) return {};
  std::vector<std::string> records;
  loop->session().world().trace().AddListener([&records](const nlohmann::json& r) { records.push_back(r.dump()); });
  engine::World& world = loop->session().world();
  for (int i = 0; i < frames; ++i) {
    if (pauseAt > 0 && i == pauseAt) {
      loop->shell().Pause();
      EXPECT_TRUE(loop->shell().gamePaused());
      const std::uint64_t frame = world.clock().frame();
      const double real = world.clock().realTime(), game = world.clock().scaledTime();
      const std::size_t seen = records.size();
      for (int p = 0; p < pausedFrames; ++p) {
        // A tap where the answers would be never reaches the game.
        if (p == 10) loop->shell().Tap({360.0f, 290.0f});
        EXPECT_TRUE(loop->Frame(p == 0));
      }
      EXPECT_EQ(world.clock().frame(), frame) << "a frame of the game ran while paused";
      EXPECT_EQ(world.clock().realTime(), real);
      EXPECT_EQ(world.clock().scaledTime(), game);
      EXPECT_EQ(records.size(), seen) << "the game traced while paused: " << records.back();
      loop->shell().Back();  // Escape resumes
      EXPECT_EQ(loop->shell().screen(), Shell::Screen::playing);
    }
    EXPECT_TRUE(loop->Frame(false));
  }
  loop.reset();
  fs::remove_all(save);
  return records;
}

TEST(ShellPause, NoFrameAdvancesWhilePausedAndTheTraceIsThatOfAnUnpausedRun) {
  bool skipped = false;
  // Frame 430 is while the first answers are up (offered at 416, taken at 446).
  const std::vector<std::string> plain = PlayWithPause(1200, 0, 0, skipped);
  if (skipped) GTEST_SKIP() << "no window";
  const std::vector<std::string> paused = PlayWithPause(1200, 430, 240, skipped);
  ASSERT_GT(plain.size(), 50u) << (plain.empty() ? std::string() : plain.back());
  ASSERT_EQ(paused.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(paused[i], plain[i]) << "record " << i;
}

// The title's buttons and the settings' toggles, tapped as a player would at their centres.
engine::Vec2 CenterOf(Shell& shell, const std::string& path) {
  engine::SceneObject* root = shell.menus().FindRoot("Shell");
  engine::SceneObject* widget = root ? root->Find(path) : nullptr;
  EXPECT_NE(widget, nullptr) << path;
  return widget ? engine::CenterOf(*widget) : engine::Vec2{0.0f};
}

TEST(ShellSettings, TheSettingsScreenWritesOnlyTheSettingsKeysAndTheyComeBack) {
  const fs::path save = FreshDir("settings");
  {
    // A save two levels in: the title offers to continue.
    engine::FilePrefs prefs(save / "prefs.json");
    prefs.SetInt("level", 2);
  }
  WindowSettings settings;
  settings.fixedFrame = true;
  settings.title = true;
  settings.sound = true;
  setenv("ALSOFT_DRIVERS", "null", 0);  // no device needed; the listener's settings are checked
  OPEN_OR_SKIP(loop, save, settings)
  Shell& shell = loop->shell();
  ASSERT_EQ(shell.screen(), Shell::Screen::title);
  EXPECT_EQ(shell.PlayLabel(), "Continue: LEVEL 3");
  ASSERT_TRUE(loop->Frame());

  std::vector<nlohmann::json> writes;
  loop->session().world().trace().AddListener([&writes](const nlohmann::json& r) {
    if (r.value("type", "") == "prefs") writes.push_back(r);
  });
  shell.Tap(CenterOf(shell, "Screens/Title/Settings"));
  ASSERT_EQ(shell.screen(), Shell::Screen::settings);
  shell.Tap(CenterOf(shell, "Screens/Settings/EffectsToggle"));  // effects off
  shell.Tap(CenterOf(shell, "Screens/Settings/MusicDown"));      // music 60 -> 50
  shell.Tap(CenterOf(shell, "Screens/Settings/MusicDown"));      // 40
  shell.Tap(CenterOf(shell, "Screens/Settings/VibrationToggle"));  // no vibration in a window: nothing
  shell.Tap(CenterOf(shell, "Screens/Settings/SubtitlesToggle"));  // subtitles off
  ASSERT_TRUE(loop->Frame());
  EXPECT_FALSE(shell.settings().effects);
  EXPECT_EQ(shell.settings().musicVolume, 40);
  EXPECT_TRUE(shell.settings().vibration);
  EXPECT_FALSE(shell.settings().subtitles);
  // The bank is rendered behind the title: once done, the listener has the settings changed
  // meanwhile.
  loop->shellSound()->LoadAll();
  ASSERT_NE(loop->sounds(), nullptr);
  EXPECT_FALSE(loop->sounds()->settings().effects);
  EXPECT_EQ(loop->sounds()->settings().musicVolume, 40);
  // The labels say so.
  engine::SceneObject* root = shell.menus().FindRoot("Shell");
  EXPECT_EQ(root->Find("Screens/Settings/EffectsToggle/Value")->GetComponent<engine::Text>()->text, "Off");
  EXPECT_EQ(root->Find("Screens/Settings/MusicVolume")->GetComponent<engine::Text>()->text, "40");
  for (const nlohmann::json& w : writes) {
    const std::string key = w.value("key", "");
    EXPECT_TRUE(IsSettingsKey(key)) << "a settings change wrote " << key;
  }
  EXPECT_EQ(writes.size(), 4u);
  shell.Back();  // back to the title
  EXPECT_EQ(shell.screen(), Shell::Screen::title);
  EXPECT_FALSE(loop->shell().quitRequested());
  loop.reset();

  // The progress is as it was; the settings come back at the next start.
  engine::FilePrefs reread(save / "prefs.json");
  EXPECT_EQ(reread.GetInt("level"), 2);
  EXPECT_EQ(Settings::Read(reread), (Settings{false, 80, true, 40, true, false}));
  std::string again;
  auto second = OpenWindow(save, settings, again);
  ASSERT_NE(second, nullptr) << again;
  EXPECT_FALSE(second->shell().settings().effects);
  EXPECT_FALSE(second->shell().settings().subtitles);
  second->shellSound()->LoadAll();
  EXPECT_EQ(second->sounds()->settings().musicVolume, 40);
  second.reset();
  fs::remove_all(save);
}

// Quit to title goes back to the title with a fresh session of the same save; Play resumes
// the level from its start.
TEST(ShellPause, QuitToTitleReopensTheSave) {
  const fs::path save = FreshDir("quit");
  WindowSettings settings;
  settings.fixedFrame = true;
  settings.title = true;
  OPEN_OR_SKIP(loop, save, settings)
  Shell& shell = loop->shell();
  shell.Tap(CenterOf(shell, "Screens/Title/Play"));
  ASSERT_EQ(shell.screen(), Shell::Screen::playing);
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(loop->Frame(false));
  EXPECT_EQ(loop->session().world().clock().frame(), 120u);
  shell.Back();  // Escape pauses
  ASSERT_EQ(shell.screen(), Shell::Screen::paused);
  shell.Tap(CenterOf(shell, "Screens/Pause/Quit"));
  ASSERT_EQ(shell.screen(), Shell::Screen::title);
  EXPECT_EQ(loop->session().world().clock().frame(), 0u) << "a fresh session, not yet stepped";
  EXPECT_EQ(shell.PlayLabel(), "Play");
  shell.Back();  // Escape on the title quits
  EXPECT_FALSE(loop->Frame());
  loop.reset();
  fs::remove_all(save);
}

// What a session lost (an analytics event, here) is still the run's to answer for once Quit
// to title has opened a fresh session: the run ends with 1 and says what.
TEST(ShellPause, ALossBeforeQuitToTitleStillFailsTheRun) {
  const fs::path save = FreshDir("quit-loss");
  fs::create_directories(save / "analytics.jsonl");  // no event can be appended
  WindowSettings settings;
  settings.fixedFrame = true;
  settings.title = true;
  OPEN_OR_SKIP(loop, save, settings)
  Shell& shell = loop->shell();
  testing::internal::CaptureStderr();
  shell.Tap(CenterOf(shell, "Screens/Title/Play"));  // the level's start is sent, and lost
  ASSERT_TRUE(loop->Frame(false));
  fs::remove(save / "analytics.jsonl");  // the fresh session's events would land
  shell.Back();
  shell.Tap(CenterOf(shell, "Screens/Pause/Quit"));
  ASSERT_EQ(shell.screen(), Shell::Screen::title);
  const int status = loop->session().Finish(0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(errors.find("crossroads: analytics: 1 progression event not written to " + (save / "analytics.jsonl").string() +
                        ": Is a directory\n"),
            std::string::npos)
      << errors;
  loop.reset();
  fs::remove_all(save);
}

// The reveal opens under the level's closing fade with its button live: a tap there reaches the
// game only once the fade has cleared past half, so no upgrade is taken before it is seen.
TEST(ShellReveal, TheTakeButtonIgnoresTapsWhileTheFadeHidesIt) {
  const fs::path save = FreshDir("reveal");
  WindowSettings settings;
  settings.fixedFrame = true;
  std::string error;
  auto loop = OpenWindow(save, settings, {1, 1, 1}, error);
  if (!loop) {
    if (error.starts_with("window:")) GTEST_SKIP() << error;
    FAIL() << error;
  }
  Shell& shell = loop->shell();
  engine::World& world = loop->session().world();
  bool shown = false, taken = false;
  world.trace().AddListener([&](const nlohmann::json& r) {
    if (r["type"] == "upgrade") (r["op"] == "show" ? shown : taken) = true;
  });
  auto fadeAlpha = [] { return crossroads::Fade::Instance->panel->color.a; };
  int tapsUnderBlack = 0;
  for (int frame = 0; frame < 6000 && !taken; ++frame) {
    ASSERT_TRUE(loop->Frame(false));
    if (!shown) continue;
    const engine::SceneObject* take = world.FindRoot("Main")->Find("HUD/TakePanel/TakeButton");
    ASSERT_NE(take, nullptr);
    ASSERT_TRUE(take->ActiveInHierarchy());
    const float alpha = fadeAlpha();
    shell.Tap(engine::CenterOf(*take));
    if (alpha > 0.5f) {
      ++tapsUnderBlack;
      EXPECT_FALSE(taken) << "taken under a fade at " << alpha;
    } else {
      EXPECT_TRUE(taken) << "a tap on the shown reveal at fade " << alpha << " was not taken";
      break;
    }
  }
  loop.reset();
  fs::remove_all(save);
  EXPECT_TRUE(taken);
  EXPECT_GT(tapsUnderBlack, 60) << "the reveal was not tapped under the fade: the case shows nothing";
}

// A WAV file as OpenAL Soft's wave backend writes it: 32-bit float or 16-bit samples.
struct Wav {
  int channels = 0, rate = 0;
  std::vector<float> samples;  // interleaved
  double Rms(double from, double to) const {
    const std::size_t a = static_cast<std::size_t>(std::max(0.0, from) * rate) * channels;
    const std::size_t b = std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, to) * rate) * channels);
    if (b <= a) return 0.0;
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(b - a));
  }
  double seconds() const { return channels && rate ? static_cast<double>(samples.size()) / channels / rate : 0.0; }
};

bool ReadWav(const fs::path& file, Wav& wav, std::string& why) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    why = "not a RIFF WAVE file (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  auto u16 = [&](std::size_t at) { std::uint16_t v; std::memcpy(&v, bytes.data() + at, 2); return v; };
  auto u32 = [&](std::size_t at) { std::uint32_t v; std::memcpy(&v, bytes.data() + at, 4); return v; };
  int format = 0, bits = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.data() + at, 4);
    std::size_t size = u32(at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      format = u16(body);
      wav.channels = u16(body + 2);
      wav.rate = static_cast<int>(u32(body + 4));
      bits = u16(body + 14);
      if (format == 0xFFFE && size >= 26) format = u16(body + 24);  // the extensible header's sub-format
    } else if (id == "data") {
      // A file still being written may say less than it holds.
      size = bytes.size() - body;
      const std::size_t step = static_cast<std::size_t>(bits / 8);
      for (std::size_t i = body; i + step <= body + size; i += step) {
        if (format == 3 && bits == 32) {
          float f;
          std::memcpy(&f, bytes.data() + i, 4);
          wav.samples.push_back(f);
        } else if (format == 1 && bits == 16) {
          wav.samples.push_back(static_cast<float>(static_cast<std::int16_t>(u16(i))) / 32768.0f);
        } else {
          why = "unexpected sample format " + std::to_string(format) + "/" + std::to_string(bits);
          return false;
        }
      }
      return wav.channels > 0 && wav.rate > 0;
    }
    at = body + size + (size & 1);
  }
  why = "no data chunk";
  return false;
}

// The browser page's way with the sound: rendered a part at a time behind the title, finished
// at once when Play comes first, and then it hears play from its first frame, with the settings
// the shell read before it was ready.
TEST(ShellSound, RenderedBehindTheTitleAndReadyForPlay) {
  const fs::path save = FreshDir("deferred");
  {
    engine::FilePrefs prefs(save / "prefs.json");
    prefs.SetInt(Settings::kMusicVolumeKey, 30);
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  GlWindow window;
  std::string error;
  if (!window.Open("Crossroads", 720, 1280, false, false, false, false, &error)) GTEST_SKIP() << error;
  Options options;
  options.frontend = Frontend::window;
  options.saveDir = save;
  options.contentDir = CROSSROADS_CONTENT_DIR;
  auto sound = ShellSound::Open(options.contentDir, error);
  ASSERT_NE(sound, nullptr) << error;
  Shell::Hooks hooks;
  sound->Hook(hooks);
  auto shell = Shell::Open(options, window.dialect(), render::kDefaultFontDir, true, std::move(hooks), error);
  ASSERT_NE(shell, nullptr) << error;
  sound->Attach(*shell);

  // However short the frame's budget, each call renders a slice: the bank advances.
  EXPECT_FALSE(sound->Load(0.0));
  int calls = 1;
  while (sound->partsRendered() == 0 && calls < 10000) {
    EXPECT_FALSE(sound->Load(0.0));
    ++calls;
  }
  EXPECT_EQ(sound->partsRendered(), 1u) << "after " << calls << " calls of no budget";
  EXPECT_EQ(sound->sounds(), nullptr);
  shell->Frame(1.0f / 60.0f);
  sound->Update(*shell, 1.0f / 60.0f);

  shell->Play();
  ASSERT_NE(sound->sounds(), nullptr) << "Play finishes the sound first";
  EXPECT_EQ(sound->partsRendered(), sound->parts());
  EXPECT_EQ(sound->sounds()->settings().musicVolume, 30);
  for (int i = 0; i < 60; ++i) {
    shell->Frame(1.0f / 60.0f);
    sound->Update(*shell, 1.0f / 60.0f);
  }
  bool faded = false;
  for (const auto& cue : sound->sounds()->cues()) faded |= cue.sound == "fadeFromBlack";
  EXPECT_TRUE(faded) << "the level's first fade was not heard";
  shell.reset();
  sound.reset();
  fs::remove_all(save);
}

// The window's way: the bank is rendered on a worker from launch, so the title's first frame
// is drawn without it (here the worker is held, so none of it is rendered yet); Play waits for
// it, so play's first records find the sound ready. A window closed while the worker renders
// (or is held) stops it instead of waiting for the bank.
TEST(ShellSound, TheTitleIsDrawnBeforeTheBankAndPlayFindsItReady) {
  const fs::path save = FreshDir("worker");
  setenv("ALSOFT_DRIVERS", "null", 0);
  WindowSettings settings;
  settings.title = true;
  settings.sound = true;
  settings.holdSoundBank = true;
  settings.fixedFrame = true;
  std::string error;
  auto loop = OpenWindow(save, settings, error);
  if (!loop && error.starts_with("window:")) GTEST_SKIP() << error;
  ASSERT_NE(loop, nullptr) << error;
  ASSERT_TRUE(loop->Frame());
  ASSERT_TRUE(loop->shell().onTitle());
  const std::vector<std::uint8_t> pixels = loop->ReadPixels();
  std::size_t lit = 0;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 60;
  EXPECT_GT(lit, pixels.size() / 8) << "the title's first frame is not drawn";
  EXPECT_EQ(loop->sounds(), nullptr) << "the title waited for the bank";
  ASSERT_TRUE(loop->Frame());
  EXPECT_EQ(loop->sounds(), nullptr);

  bool heardFade = false;
  loop->shell().Play();
  ASSERT_NE(loop->sounds(), nullptr) << "Play did not wait for the bank";
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(loop->Frame(false));
  for (const auto& cue : loop->sounds()->cues()) heardFade |= cue.sound == "fadeFromBlack";
  EXPECT_TRUE(heardFade) << "the level's first fade was not heard";
  loop.reset();

  // Closed at once: the held worker is stopped, not waited for (a hang here is the fault).
  for (bool held : {true, false}) {
    settings.holdSoundBank = held;
    loop = OpenWindow(save, settings, error);
    ASSERT_NE(loop, nullptr) << error;
    ASSERT_TRUE(loop->Frame());
    loop.reset();
  }
  fs::remove_all(save);
}

// OpenAL Soft reads its configuration once a process: this test needs a process of its own
// (ctest gives every test one).
TEST(ShellSound, TheWaveBackendHoldsTheAnswerAndNearSilenceWhenMuted) {
  const fs::path dir = FreshDir("wav");
  const fs::path wavFile = dir / "out.wav";
  {
    std::ofstream conf(dir / "alsoft.conf");
    conf << "[general]\ndrivers = wave\n[wave]\nfile = " << wavFile.string() << "\n";
  }
  setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
  setenv("ALSOFT_DRIVERS", "wave", 1);
  WindowSettings settings;
  settings.sound = true;  // measured frame times: the game's real clock is the wave writer's
  std::string error;
  auto loop = OpenWindow(dir / "save", settings, {0}, error);
  unsetenv("ALSOFT_DRIVERS");
  if (!loop && error.starts_with("window:")) GTEST_SKIP() << error;
  ASSERT_NE(loop, nullptr) << error;
  audio::OpenAlOutput* out = loop->openAl();
  ASSERT_NE(out, nullptr) << "OpenAL's wave backend did not open";
  // Music off: what is heard at the answer is the answer, over the ambience.
  Settings quiet = loop->shell().settings();
  quiet.music = false;
  loop->shell().ApplySettings(quiet);

  double answeredAt = -1.0;  // the game's real clock
  loop->session().world().trace().AddListener([&](const nlohmann::json& r) {
    if (r.value("type", "") == "tap" && r.value("accepted", false)) answeredAt = r.value("real", 0.0);
  });
  engine::World& world = loop->session().world();
  double mutedAt = -1.0, endAt = -1.0;
  while (world.clock().realTime() < 40.0) {
    ASSERT_TRUE(loop->Frame(false));
    SDL_Delay(4);
    if (answeredAt >= 0.0 && mutedAt < 0.0 && world.clock().realTime() > answeredAt + 1.5) {
      Settings mute = loop->shell().settings();
      mute.effects = false;
      loop->shell().ApplySettings(mute);
      mutedAt = out->DeviceSeconds();
    }
    if (mutedAt >= 0.0 && out->DeviceSeconds() > mutedAt + 1.5) {
      endAt = out->DeviceSeconds();
      break;
    }
  }
  ASSERT_GE(answeredAt, 0.0) << "no answer was chosen";
  ASSERT_GE(endAt, 0.0);
  double answerSound = -1.0;
  for (const auto& played : out->played()) {
    if (played.sound == "answer") answerSound = played.deviceSeconds;
  }
  ASSERT_GE(answerSound, 0.0) << "the answer played no sound";
  loop.reset();  // closing the device finishes the file

  Wav wav;
  std::string why;
  ASSERT_TRUE(ReadWav(wavFile, wav, why)) << why;
  ASSERT_GE(wav.seconds(), endAt - 0.2) << "the file is shorter than the run";
  const double at = wav.Rms(answerSound, answerSound + 0.3);
  const double before = wav.Rms(answerSound - 0.7, answerSound - 0.15);
  const double muted = wav.Rms(mutedAt + 0.3, endAt - 0.1);
  auto db = [](double v) { return 20.0 * std::log10(std::max(v, 1e-9)); };
  EXPECT_GT(db(at), -36.0) << "the answer is too quiet";
  EXPECT_GT(at, 2.0 * before) << "the answer does not stand out: " << db(at) << " dB against " << db(before);
  EXPECT_LT(db(muted), -60.0) << "muted, yet the file holds sound";
  std::printf("answer %.1f dBFS, before it %.1f dBFS, muted %.1f dBFS\n", db(at), db(before), db(muted));
  if (HasFailure()) {
    std::printf("the recording stays in %s\n", wavFile.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace crossroads
