// The audio layer without a device: the synth's recipes (notes, errors that name the field),
// the game's sound bank as authored, and the listener that turns trace records into sounds,
// footsteps by game time, the level's ambience and the music's ducking.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/game_sounds.h"
#include "audio/sound_bank.h"
#include "audio/synth.h"
#include "engine/world.h"

namespace audio {
namespace {

TEST(Synth, NoteNames) {
  EXPECT_NEAR(*NoteFrequency("A4"), 440.0f, 0.01f);
  EXPECT_NEAR(*NoteFrequency("C4"), 261.63f, 0.01f);
  EXPECT_NEAR(*NoteFrequency("C#5"), 554.37f, 0.01f);
  EXPECT_NEAR(*NoteFrequency("Bb3"), 233.08f, 0.01f);
  for (const char* bad : {"", "H4", "A", "A#", "A45", "a4"}) EXPECT_FALSE(NoteFrequency(bad)) << bad;
}

TEST(Synth, BadRecipesNameTheField) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"voices": [{"wave": "sinus"}]})", "tap: voices[0]: `wave`: unknown wave \"sinus\""},
      {R"({"voices": [{"freq": "Q4"}]})", "tap: voices[0]: `freq`: \"Q4\" is not a note"},
      {R"({"voices": [{"gain": 9}]})", "tap: voices[0]: `gain`: 9 is out of range [0, 4]"},
      {R"({"voices": [{"atack": 0.1}]})", "tap: voices[0]: unknown field `atack`"},
      {R"({"voices": [{"filter": {"freq": 300}}]})", "tap: voices[0]: filter: `type` is missing"},
      {R"({"voices": []})", "tap: `voices`: expected a list of voices"},
  };
  for (const Case& c : cases) {
    try {
      ParseSound(nlohmann::json::parse(c.json), "tap");
      ADD_FAILURE() << c.json << " was accepted";
    } catch (const RecipeError& e) {
      EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
    }
  }
}

TEST(Synth, ASoundReachesItsPeakAndEndsInSilence) {
  const SoundRecipe r = ParseSound(nlohmann::json::parse(R"({"peak": 0.4, "voices": [
      {"wave": "saw", "freq": "A3", "attack": 0.01, "decay": 0.1, "length": 0.2, "release": 0.1,
       "filter": {"type": "lowpass", "freq": 2000}},
      {"wave": "pink", "start": 0.05, "length": 0.1, "release": 0.05, "gain": 0.3}]})"),
                                   "test");
  const Pcm pcm = RenderSound(r);
  EXPECT_NEAR(pcm.seconds(), 0.3, 0.01);
  EXPECT_NEAR(Peak(pcm), 0.4f, 1e-4f);
  const std::size_t n = pcm.frames();
  EXPECT_LT(Peak(pcm, n - 50, n), 0.01f) << "the end clicks";
  EXPECT_LT(Peak(pcm, 0, 5), 0.05f) << "the start clicks";
}

TEST(Synth, ARenderGivesUpOnceItsThreadIsToldToStop) {
  const AmbienceRecipe r = ParseAmbience(nlohmann::json::parse(R"({"length": 4, "reverb": {"mix": 0.3},
      "beds": [{"wave": "brown", "gain": 0.5}]})"),
                                         "test", {});
  const Pcm whole = RenderAmbience(r);
  std::atomic<bool> stop{false};
  {
    const StopRendersOn guard(stop);
    const Pcm unstopped = RenderAmbience(r);
    EXPECT_EQ(unstopped.samples, whole.samples) << "the guard alone changes the render";
    stop = true;
    EXPECT_THROW(RenderAmbience(r), RenderStopped);
    EXPECT_THROW(RenderMusic(ParseMusic(nlohmann::json::parse(R"({"instruments": {"pad": {"wave": "saw"}},
        "tracks": [{"instrument": "pad", "notes": [["C4", 0, 4]]}]})"), "test")), RenderStopped);
  }
  EXPECT_EQ(RenderAmbience(r).samples, whole.samples) << "a stop outlives its guard";
}

TEST(SoundBank, TheGamesSoundsRenderWithinTheirLevels) {
  // Part by part, as the browser page renders it behind its title (Load runs the same loop).
  SoundBankLoader loader;
  std::string error;
  ASSERT_TRUE(loader.Open(CROSSROADS_CONTENT_DIR, error)) << error;
  EXPECT_EQ(loader.rendered(), 0u);
  EXPECT_EQ(loader.Take(), nullptr) << "a bank before its parts are rendered";
  std::size_t steps = 1;
  while (loader.Step()) ++steps;
  EXPECT_TRUE(loader.done());
  EXPECT_EQ(steps, loader.parts());
  const auto bank = loader.Take();
  ASSERT_NE(bank, nullptr);
  for (const char* name : kRequiredSounds) {
    ASSERT_TRUE(bank->effects.count(name)) << name;
    const Pcm& pcm = bank->effects.at(name);
    EXPECT_GT(Rms(pcm), 0.003f) << name << " is silent";
    EXPECT_LE(Peak(pcm), 0.6f) << name << " is louder than any effect should be";
  }
  EXPECT_NEAR(bank->music.seconds(), 32 * 60.0 / 92.0, 0.01);
  // Loops have no seam: the jump from the last frame to the first is an ordinary one.
  for (const auto& [name, pcm] : bank->ambience) {
    const std::size_t n = pcm.frames();
    EXPECT_LT(std::fabs(pcm.samples[0] - pcm.samples[(n - 1) * 2]), 0.05f) << name;
  }
  for (const char* level : {"Level1", "Level2", "Level3", "Level4", "Level5"})
    EXPECT_TRUE(bank->mix.levelAmbience.count(level)) << level << " has no ambience";
}

TEST(SoundBank, BadContentIsNamedBeforeAnythingRenders) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "crossroads-audio-bad";
  struct Case {
    const char* file;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"sounds.json", R"({"sounds": {"tap": {"voices": [{"wave": "sine"}]}}})",
       "content: audio/sounds.json: sounds.answer: missing (the game plays it)"},
      {"mix.json", R"({"footsteps": {"walking": {"sound": "clop"}}})",
       "content: audio/mix.json: footsteps.walking: `sound`: no sound \"clop\" in sounds.json"},
      {"ambience.json", R"({"ambiences": {}, "levels": {"Level1": "park"}})",
       "content: audio/ambience.json: levels.Level1: no ambience \"park\" in `ambiences`"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(CROSSROADS_CONTENT_DIR) / "audio", dir / "audio");
    std::ofstream(dir / "audio" / c.file) << c.text;
    SoundBankLoader loader;
    std::string error;
    EXPECT_FALSE(loader.Open(dir, error)) << c.file;
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(loader.Step());
    EXPECT_EQ(SoundBank::Load(dir, error), nullptr);
  }
  fs::remove_all(dir);
}

// What the listener asked of the device.
class Recorder : public SoundOutput {
 public:
  void PlayEffect(const Play& play) override { effects.push_back(play.sound); }
  void SetEffectsGain(float gain) override { effectsGain = gain; }
  void SetLoop(int slot, const std::string& name, float gain) override {
    loops[slot] = name;
    loopGains[slot] = gain;
  }
  void SetListener(const engine::Vec3&, const engine::Vec3&, const engine::Vec3&) override {}
  void SetPaused(bool p) override { paused = p; }
  std::vector<std::string> effects;
  float effectsGain = 0.0f;
  std::string loops[3];
  float loopGains[3] = {0, 0, 0};
  bool paused = false;
};

class Listener : public ::testing::Test {
 protected:
  // Rendering the bank is the slow part (seconds in a sanitizer build): once for the suite.
  static void SetUpTestSuite() {
    std::string error;
    bank_ = SoundBank::Load(CROSSROADS_CONTENT_DIR, error).release();
    ASSERT_NE(bank_, nullptr) << error;
  }
  static void TearDownTestSuite() { delete bank_; }
  void SetUp() override {
    ASSERT_NE(bank_, nullptr);
    sounds_ = std::make_unique<GameSounds>(*bank_, out_);
    sounds_->Attach(world_);
  }
  // Records an event whose fields are given as JSON (scalars only), as the game would record it.
  void Record(const char* type, const nlohmann::json& fields = nlohmann::json::object()) {
    std::vector<std::string> keys, texts;
    keys.reserve(fields.size());
    texts.reserve(fields.size());
    std::vector<engine::TraceField> typed;
    for (const auto& item : fields.items()) {
      keys.push_back(item.key());
      const nlohmann::json& v = item.value();
      engine::TraceValue value;
      if (v.is_boolean()) value = engine::TraceValue(v.get<bool>());
      else if (v.is_number_integer()) value = engine::TraceValue(v.get<long long>());
      else if (v.is_number()) value = engine::TraceValue(v.get<double>());
      else if (v.is_string()) value = engine::TraceValue(std::string_view(texts.emplace_back(v.get<std::string>())));
      typed.push_back({keys.back(), value});
    }
    world_.trace().Record(type, std::span<const engine::TraceField>(typed));
  }
  // Frames of 1/60 s, the listener updated after each.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      world_.Step(1.0f / 60.0f);
      sounds_->Update(&world_, 1.0f / 60.0f);
    }
  }
  static inline SoundBank* bank_ = nullptr;
  Recorder out_;
  engine::World world_;
  std::unique_ptr<GameSounds> sounds_;
};

TEST_F(Listener, EachMomentPlaysItsSound) {
  struct Case {
    const char* type;
    const char* fields;
    const char* sound;  // "" for none
  };
  const Case cases[] = {
      {"tap", R"({"x": 1, "y": 2, "button": "HUD/Answer1"})", "tap"},
      {"tap", R"({"x": 1, "y": 2, "button": null})", ""},
      {"tap", R"({"answer": 0, "accepted": true})", "answer"},
      {"tap", R"({"answer": 1, "accepted": false})", ""},
      {"meter", R"({"answer": 0, "stage": 0, "value": 0.2})", "meterUp"},
      {"meter", R"({"answer": 1, "stage": 1, "value": -0.2})", "meterDown"},
      {"meter", R"({"answer": 1, "stage": 2, "value": -1.0})", "meterDown"},
      {"anim", R"({"object": "HUD/MoodMeter/Panel/Smile", "op": "trigger", "name": "big"})", "meterBigBad"},
      {"emoji", R"({"object": "Level1/Grandpa", "emoji": "Happy", "spawned": true})", "emojiHappy"},
      {"emoji", R"({"object": "Level1/Thief", "emoji": "Angry"})", "emojiAngry"},
      {"fade", R"({"kind": "fading"})", "fadeFull"},
      {"fade", R"({"kind": "fadingIn"})", "fadeToBlack"},
      {"fade", R"({"kind": "fadingOut"})", "fadeFromBlack"},
      {"stage", R"({"id": 1})", ""},
      {"stage", R"({"id": 3})", "levelEnd"},
      {"upgrade", R"({"op": "show", "good": true, "characterLevel": 0})", "revealGood"},
      {"upgrade", R"({"op": "show", "good": false, "characterLevel": 0})", "revealBad"},
      {"upgrade", R"({"op": "take", "good": true, "characterLevel": 0, "characterId": 0})", "takeUpgrade"},
      {"upgrade", R"({"op": "take", "good": false, "characterLevel": 0, "characterId": 0})", "takeUpgradeBad"},
      {"anim", R"({"object": "HUD/Gallery/Entry0/Print", "op": "play", "name": "print"})", "stamp"},
      {"gallery", R"({"op": "unlock", "entry": 1, "character": 0})", "unlock"},
      {"prefs", R"({"key": "level", "value": 1})", ""},
  };
  for (const Case& c : cases) {
    out_.effects.clear();
    Record(c.type, nlohmann::json::parse(c.fields));
    if (*c.sound) {
      EXPECT_EQ(out_.effects, std::vector<std::string>{c.sound}) << c.type << " " << c.fields;
    } else {
      EXPECT_TRUE(out_.effects.empty()) << c.type << " " << c.fields << " played " << out_.effects[0];
    }
  }
}

TEST_F(Listener, FootstepsFollowTheWalkInGameTimeAndStopWithIt) {
  engine::SceneObject& walker = world_.CreateObject("Walker");
  world_.CreateObject("Model", &walker);
  Record("anim", {{"object", "Walker/Model"}, {"op", "enter"}, {"name", "walking"}});
  Frames(120);  // 2 s of walking: a step every 0.5 s
  auto steps = [this] { return std::count(out_.effects.begin(), out_.effects.end(), "step"); };
  EXPECT_EQ(steps(), 4);
  world_.clock().SetTimeScale(0.0f);  // a fade freezes the walk, and its steps
  Frames(120);
  EXPECT_EQ(steps(), 4);
  world_.clock().SetTimeScale(1.0f);
  Record("anim", {{"object", "Walker/Model"}, {"op", "enter"}, {"name", "idle"}});
  Frames(120);
  EXPECT_EQ(steps(), 4);
}

TEST_F(Listener, TheLevelsAmbienceAndTheMusicDuckingUnderTheChoice) {
  Frames(10);
  const float full = out_.loopGains[GameSounds::kMusicSlot];
  EXPECT_EQ(out_.loops[GameSounds::kMusicSlot], "music");
  EXPECT_GT(full, 0.0f);
  Record("level_event", {{"level", "Level2"}, {"event", 0}});
  Frames(180);
  EXPECT_TRUE(out_.loops[1] == "street" || out_.loops[2] == "street");
  Record("level_event", {{"level", "Level2"}, {"event", 1}});  // the rain scene
  Frames(180);
  EXPECT_TRUE(out_.loops[1] == "rain" || out_.loops[2] == "rain");
  EXPECT_TRUE(out_.loops[1].empty() || out_.loops[2].empty()) << "the street should have faded out";
  Record("choices", {{"choose1", "a"}, {"choose2", "b"}});
  Frames(60);
  EXPECT_NEAR(out_.loopGains[GameSounds::kMusicSlot], full * bank_->mix.duck, 1e-4f);
  Record("tap", {{"answer", 0}, {"accepted", true}});
  Frames(60);
  EXPECT_NEAR(out_.loopGains[GameSounds::kMusicSlot], full, 1e-4f);
  // Settings: music off stops it, effects off mutes effects and ambience.
  sounds_->SetSettings({false, 80, false, 60});
  EXPECT_EQ(out_.loops[GameSounds::kMusicSlot], "");
  EXPECT_EQ(out_.effectsGain, 0.0f);
  EXPECT_EQ(out_.loopGains[1] + out_.loopGains[2], 0.0f);
}

TEST_F(Listener, NothingPlaysWhilePaused) {
  sounds_->SetPaused(true);
  EXPECT_TRUE(out_.paused);
  Record("fade", {{"kind", "fading"}});
  EXPECT_TRUE(out_.effects.empty());
  sounds_->SetPaused(false);
  EXPECT_FALSE(out_.paused);
  Record("fade", {{"kind", "fading"}});
  EXPECT_EQ(out_.effects.size(), 1u);
}

}  // namespace
}  // namespace audio
