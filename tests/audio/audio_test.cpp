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

#include <unistd.h>  // getpid: one scratch folder per test process

#include <nlohmann/json.hpp>

#include "audio/game_sounds.h"
#include "audio/sound_bank.h"
#include "audio/synth.h"
#include "engine/world.h"

namespace audio {
namespace {

// The expected values are equal temperament around A4 = 440 Hz. C4 lies nine semitones below it,
// 440 x 2^(-9/12) = 261.63; C#5 lies four above, 554.37; Bb3 lies eleven below, 233.08. So a sharp
// raises and a flat lowers by one semitone.
TEST(Synth, NoteNames) {
  EXPECT_NEAR(*NoteFrequency("A4"), 440.0f, 0.01f);
  EXPECT_NEAR(*NoteFrequency("C4"), 261.63f, 0.01f);
  EXPECT_NEAR(*NoteFrequency("C#5"), 554.37f, 0.01f);
  EXPECT_NEAR(*NoteFrequency("Bb3"), 233.08f, 0.01f);
  // Refused in turn: no text, a letter past G, a letter with no octave, an accidental with no
  // octave, an octave of two digits and a lower-case letter.
  for (const char* bad : {"", "H4", "A", "A#", "A45", "a4"}) EXPECT_FALSE(NoteFrequency(bad)) << bad;
}

TEST(Synth, BadRecipesNameTheField) {
  struct Case {
    const char* json;
    const char* message;
  };
  // A message starts with the name handed to ParseSound ("tap"), then the path to the voice and
  // the field. An unknown field is an error too, so a misspelt `atack` can't silently leave the
  // attack at its default.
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
      // Reached only when ParseSound returns. An exception of another type than RecipeError isn't
      // caught here, and gtest reports it as a failure of the test.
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
  // The sound lasts until its latest voice ends, with `start` + `length` + `release` as a voice's
  // end: 0 + 0.2 + 0.1 = 0.3 s for the saw against 0.05 + 0.1 + 0.05 = 0.2 s for the noise. The
  // decay runs inside the length and adds nothing.
  EXPECT_NEAR(pcm.seconds(), 0.3, 0.01);
  // The recipe's `peak` fixes the loudest sample of the finished mix, whatever the gains of its
  // voices add up to.
  EXPECT_NEAR(Peak(pcm), 0.4f, 1e-4f);
  const std::size_t n = pcm.frames();
  // The last 50 frames must stay under 0.01, a fortieth of the 0.4 peak, and the first five under
  // 0.05, an eighth of it: a jump from or to silence is heard as a click.
  EXPECT_LT(Peak(pcm, n - 50, n), 0.01f) << "the end clicks";
  EXPECT_LT(Peak(pcm, 0, 5), 0.05f) << "the start clicks";
}

TEST(Synth, ARenderGivesUpOnceItsThreadIsToldToStop) {
  const AmbienceRecipe r = ParseAmbience(nlohmann::json::parse(R"({"length": 4, "reverb": {"mix": 0.3},
      "beds": [{"wave": "brown", "gain": 0.5}]})"),
                                         "test", {});
  // The reference, rendered with no guard in place. Comparing samples for exact equality below
  // also requires that a recipe gives the same noise at each render.
  const Pcm whole = RenderAmbience(r);
  std::atomic<bool> stop{false};
  {
    // The guard ties the renders made in this block to `stop`. The flag is declared outside the
    // block so that it outlives the guard, which keeps using it until the block ends.
    const StopRendersOn guard(stop);
    const Pcm unstopped = RenderAmbience(r);
    EXPECT_EQ(unstopped.samples, whole.samples) << "the guard alone changes the render";
    stop = true;
    EXPECT_THROW(RenderAmbience(r), RenderStopped);
    // Music has to look at the flag as well as ambience; the recipe is a valid one, so that the
    // stop is what ends it and not a parse error.
    EXPECT_THROW(RenderMusic(ParseMusic(nlohmann::json::parse(R"({"instruments": {"pad": {"wave": "saw"}},
        "tracks": [{"instrument": "pad", "notes": [["C4", 0, 4]]}]})"), "test")), RenderStopped);
  }
  // `stop` is still true here. The render completes because the guard has gone out of scope, so a
  // later render on this thread isn't cut short by an old stop.
  EXPECT_EQ(RenderAmbience(r).samples, whole.samples) << "a stop outlives its guard";
}

TEST(SoundBank, TheGamesSoundsRenderWithinTheirLevels) {
  // Slice by slice, as the browser page renders it behind its title (Load runs the same loop):
  // no step renders a whole loop of music or ambience at once.
  SoundBankLoader loader;
  std::string error;
  ASSERT_TRUE(loader.Open(CROSSROADS_CONTENT_DIR, error)) << error;
  EXPECT_EQ(loader.rendered(), 0u);
  EXPECT_EQ(loader.Take(), nullptr) << "a bank before its parts are rendered";
  // Starts at one because the call that returns false ends the loop without being counted in its
  // body: three calls returning true and one returning false make 4.
  std::size_t steps = 1;
  while (loader.Step()) ++steps;
  EXPECT_TRUE(loader.done());
  // An average of more than ten steps a part shows that parts are cut into slices; a loader that
  // rendered one part a step would stop near `parts()`.
  EXPECT_GT(steps, 10 * loader.parts());
  const auto bank = loader.Take();
  ASSERT_NE(bank, nullptr);
  for (const char* name : kRequiredSounds) {
    // An assertion and not an expectation, since `at` below throws for a missing name. The RMS
    // floor then catches a sound that renders but can't be heard, and the peak ceiling one that
    // would stand out over the rest.
    ASSERT_TRUE(bank->effects.count(name)) << name;
    const Pcm& pcm = bank->effects.at(name);
    EXPECT_GT(Rms(pcm), 0.003f) << name << " is silent";
    EXPECT_LE(Peak(pcm), 0.6f) << name << " is louder than any effect should be";
  }
  // The music is 32 beats at 92 beats a minute: 32 x 60 / 92 = 20.87 s. A change of `beats` or
  // `tempo` in the shipped music.json has to be followed here.
  EXPECT_NEAR(bank->music.seconds(), 32 * 60.0 / 92.0, 0.01);
  // Loops have no seam: the jump from the last frame to the first is an ordinary one.
  for (const auto& [name, pcm] : bank->ambience) {
    // Samples are interleaved in stereo, so frame n - 1 starts at index (n - 1) * 2. The first
    // channel of the last frame is compared with the first channel of the first, the two that meet
    // when the loop wraps.
    const std::size_t n = pcm.frames();
    EXPECT_LT(std::fabs(pcm.samples[0] - pcm.samples[(n - 1) * 2]), 0.05f) << name;
  }
  for (const char* level : {"Level1", "Level2", "Level3", "Level4", "Level5"})
    EXPECT_TRUE(bank->mix.levelAmbience.count(level)) << level << " has no ambience";
  // The bank's limits are checked on the size the recipes predict: it is the size rendered.
  SoundRecipes recipes;
  ASSERT_TRUE(ReadSoundRecipes(CROSSROADS_CONTENT_DIR, recipes, error)) << error;
  // `samples.size()` counts both channels of a stereo sound, which is why the sum divided by the
  // sample rate gives channel seconds: a 4 s stereo loop counts as 8. The prediction may be off by
  // one percent.
  double made = static_cast<double>(bank->music.samples.size());
  for (const auto& [name, pcm] : bank->effects) made += static_cast<double>(pcm.samples.size());
  for (const auto& [name, pcm] : bank->ambience) made += static_cast<double>(pcm.samples.size());
  EXPECT_NEAR(made / kSampleRate, recipes.cost.channelSeconds, 0.01 * recipes.cost.channelSeconds);
}

TEST(SoundBank, BadContentIsNamedBeforeAnythingRenders) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "crossroads-audio-bad";
  struct Case {
    const char* file;
    const char* text;
    const char* error;
  };
  // Each text replaces one whole file, while the other files stay as shipped. The first leaves out
  // a sound the game needs; the other two are well formed but refer to a name that doesn't exist,
  // one of them across files.
  const Case cases[] = {
      {"sounds.json", R"({"sounds": {"tap": {"voices": [{"wave": "sine"}]}}})",
       "content: audio/sounds.json: sounds.answer: missing (the game plays it)"},
      {"mix.json", R"({"footsteps": {"walking": {"sound": "clop"}}})",
       "content: audio/mix.json: footsteps.walking: `sound`: no sound \"clop\" in sounds.json"},
      {"ambience.json", R"({"ambiences": {}, "levels": {"Level1": "park"}})",
       "content: audio/ambience.json: levels.Level1: no ambience \"park\" in `ambiences`"},
  };
  for (const Case& c : cases) {
    // Starting from a fresh copy keeps the broken file of one case from causing the error of the
    // next.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(CROSSROADS_CONTENT_DIR) / "audio", dir / "audio");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file.
    std::ofstream(dir / "audio" / c.file) << c.text;
    SoundBankLoader loader;
    std::string error;
    EXPECT_FALSE(loader.Open(dir, error)) << c.file;
    EXPECT_EQ(error, c.error);
    // A loader whose Open failed has nothing to step through, and Load, which takes the same path
    // in one call, returns null instead of a partial bank.
    EXPECT_FALSE(loader.Step());
    EXPECT_EQ(SoundBank::Load(dir, error), nullptr);
  }
  fs::remove_all(dir);
}

// `text` matches `pattern`, in which each * stands for any run of characters (a figure that
// depends on the rest of the shipped content, a line and column).
bool Matches(const std::string& text, const std::string& pattern) {
  // `at` is where the unmatched rest of `text` begins and `from` where the unread rest of
  // `pattern` begins, just past the last star.
  std::size_t at = 0, from = 0;
  for (std::size_t star; (star = pattern.find('*', from)) != std::string::npos; from = star + 1) {
    const std::string piece = pattern.substr(from, star - from);
    // The piece before the first star must open the text. A later piece may stand anywhere from
    // `at` on, and taking its first occurrence leaves the most text for the pieces after it.
    if (from == 0 ? text.compare(0, piece.size(), piece) != 0 : (at = text.find(piece, at)) == std::string::npos)
      return false;
    at += piece.size();
  }
  const std::string last = pattern.substr(from);
  // What follows the last star must end the text without overlapping what was matched: "ab*b"
  // doesn't match "ab", since at = 2 plus one letter is more than two. That size check comes
  // first, so the subtraction after it can't wrap. With no star, `from` is still 0 and the texts
  // must be equal.
  return text.size() >= at + last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0 &&
         (from > 0 || text == pattern);
}

// `count` copies of `item`, as a JSON list's text.
std::string Repeat(const std::string& item, int count) {
  // Repeat("{}", 3) gives "[{}, {}, {}]", and a count of 0 an empty list.
  std::string list = "[";
  for (int i = 0; i < count; ++i) list += (i ? ", " : "") + item;
  return list + "]";
}

TEST(SoundBank, RecipesPastTheirTypesOrLimitsAreRefusedNamingFileObjectAndField) {
  // Each case puts one value (as raw text: 1e400 is no JSON value nlohmann can hold) at a place
  // of one file of the shipped recipes.
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("crossroads-audio-limits-" + std::to_string(::getpid()));
  struct Case {
    const char* file;
    const char* pointer;
    // Held as raw JSON text, so a string value carries its own quotes, as in the repeated
    // "\"E5\"".
    std::string value;
    const char* error;
  };
  const std::string shortSound = R"({"sound": {"voices": [{"length": 1, "release": 0}]}, "every": [0.04, 0.1]})";
  // Half as long as the 20 s loop that the same scatter makes too costly. One such ambience
  // therefore stays within its own limit, and it takes the fifth, `e`, to push the whole bank past
  // its total.
  const std::string busy = R"({"length": 10, "scatter": [)" + shortSound + "]}";
  // Most limit cases pass the other limits, so that the message can come from one check. A hundred
  // chords of three notes are 300 pitches, below 4096, but at 32 beats (20.87 s) they need about
  // 6260 s of voices, above 2400. 1e400 overflows a double and fails in the parser, while 1e39
  // fits a double but not a float and must be caught by the range check.
  const Case cases[] = {
      // Numbers beyond their types.
      {"sounds.json", "/sounds/tap/voices/0/freq", "1e400",
       "content: audio/sounds.json: bad JSON at line *, column *: `sounds.tap.voices[0].freq`: number overflow parsing "
       "'1e400'"},
      {"sounds.json", "/sounds/tap/voices/0/gain", "1e39",
       "content: audio/sounds.json: sounds.tap: voices[0]: `gain`: 1e+39 is out of range [0, 4]"},
      {"sounds.json", "/sounds/tap/voices/0/seed", "1e30",
       "content: audio/sounds.json: sounds.tap: voices[0]: `seed`: expected a whole number in [0, 1e+09]"},
      {"sounds.json", "/sounds/tap/voices/0/seed", "-3",
       "content: audio/sounds.json: sounds.tap: voices[0]: `seed`: expected a whole number in [0, 1e+09]"},
      {"mix.json", "/duck", "1e400", "content: audio/mix.json: bad JSON at line *, column *: `duck`: number overflow parsing '1e400'"},
      {"mix.json", "/duck", "2", "content: audio/mix.json: `duck`: 2 is out of range [0, 1]"},
      {"mix.json", "/footsteps/walking/every", "1e30",
       "content: audio/mix.json: footsteps.walking: `every`: 1e+30 is out of range [0.05, 10]"},
      {"mix.json", "/footsteps/walking/sound", "5",
       "content: audio/mix.json: footsteps.walking: `sound`: expected the name of a sound of sounds.json"},
      {"music.json", "/beats", "1e30", "content: audio/music.json: music: `beats`: 1e+30 is out of range [1, 1024]"},
      {"music.json", "/tracks/0/notes/0/2", "-4",
       "content: audio/music.json: music: tracks[0] (pad): notes[0]: `beats`: -4 is out of range [0.01, 1024]"},
      {"ambience.json", "/ambiences/rain/length", "1e400",
       "content: audio/ambience.json: bad JSON at line *, column *: `ambiences.rain.length`: number overflow parsing '1e400'"},
      // A sound's length and counts.
      {"sounds.json", "/sounds/answer/voices/0/notes", Repeat("\"E5\"", 2000),
       "content: audio/sounds.json: sounds.answer: voices[0]: `notes`: 2000 notes; a voice plays at most 64"},
      {"sounds.json", "/sounds/meterBigGood/voices/0/step", "10",
       "content: audio/sounds.json: sounds.meterBigGood: voices[0]: `notes`: note 3 ends at 30.8 s (`start` + 3 x "
       "`step` + `length` + `release`); a sound lasts at most 30 s"},
      {"sounds.json", "/sounds/tap/voices/0/length", "600",
       "content: audio/sounds.json: sounds.tap: voices[0]: ends at 600.02 s (`start` + `length` + `release`); a sound "
       "lasts at most 30 s"},
      {"sounds.json", "/sounds/tap/voices", Repeat("{}", 65),
       "content: audio/sounds.json: sounds.tap: `voices`: 65 voices; a sound has at most 64"},
      {"sounds.json", "/sounds/tap/voices", Repeat(R"({"length": 29})", 10),
       "content: audio/sounds.json: sounds.tap: `voices`: * s of voices to render; a sound renders at most 240 s"},
      // The music's.
      {"music.json", "/beats", "1024",
       "content: audio/music.json: music: `beats`: 1024 beats at `tempo` 92 last * s; the loop lasts at most 120 s"},
      {"music.json", "/tracks/4/notes", Repeat(R"(["C4 E4 G4", 0, 0.1])", 2000),
       "content: audio/music.json: music: tracks[4] (shaker): notes[*]: more than 4096 pitches in the notes of the "
       "tracks up to here; the music plays at most 4096"},
      {"music.json", "/tracks/0/notes", Repeat(R"(["C4 E4 G4", 0, 32])", 100),
       "content: audio/music.json: music: tracks[0] (pad): notes[*]: `beats`: the notes up to here take * s of voices "
       "to render; the music renders at most 2400 s"},
      // An ambience's, and the whole bank's.
      {"ambience.json", "/ambiences/rain/scatter/0/every", "[0.0001, 0.02]",
       "content: audio/ambience.json: ambiences.rain: scatter[0]: `every`: 0.0001 is out of range [0.01, 120]"},
      {"ambience.json", "/ambiences/rain",
       R"({"length": 60, "scatter": [{"sound": "raindrop", "every": [0.01, 0.02]}]})",
       "content: audio/ambience.json: ambiences.rain: scatter[0]: `every`: 0.01 s apart over the loop's 60 s, the "
       "scatters up to here place up to 6001 sounds; an ambience places at most 4096"},
      {"ambience.json", "/ambiences/rain", R"({"length": 20, "scatter": [)" + shortSound + "]}",
       "content: audio/ambience.json: ambiences.rain: scatter[0]: `sound`: the scatters up to here take * s of voices "
       "to render; an ambience renders at most 2400 s"},
      {"ambience.json", "/ambiences",
       R"({"a": {"length": 120, "beds": [{}]}, "b": {"length": 120, "beds": [{}]}, "c": {"length": 120, "beds": [{}]}})",
       "content: audio/ambience.json: ambiences.c: brings the sound bank to * s of sound (a stereo second counts "
       "twice); the bank holds at most 600 s"},
      {"ambience.json", "/ambiences",
       R"({"a": )" + busy + R"(, "b": )" + busy + R"(, "c": )" + busy + R"(, "d": )" + busy + R"(, "e": )" + busy + "}",
       "content: audio/ambience.json: ambiences.e: brings the sound bank to * s of voices to render; the bank renders "
       "at most 8000 s"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(CROSSROADS_CONTENT_DIR) / "audio", dir / "audio");
    nlohmann::json json = nlohmann::json::parse(std::ifstream(dir / "audio" / c.file));
    // The place is first filled with a marker string, because the JSON object couldn't hold a
    // value such as 1e400. The non-const pointer lookup also creates a field that the shipped
    // recipe leaves out.
    json[nlohmann::json::json_pointer(c.pointer)] = "@value@";
    std::string text = json.dump(1);
    // The marker is replaced together with its quotes, 7 + 2 = 9 characters, so the value lands in
    // the file as bare JSON and not as a string.
    text.replace(text.find("\"@value@\""), 9, c.value);
    std::ofstream(dir / "audio" / c.file, std::ios::trunc) << text;
    SoundRecipes recipes;
    std::string error;
    EXPECT_FALSE(ReadSoundRecipes(dir, recipes, error)) << c.file << " " << c.pointer;
    EXPECT_TRUE(Matches(error, c.error)) << error << "\n  expected " << c.error;
    // The loader that renders reads through the same path and refuses the same way.
    SoundBankLoader loader;
    std::string loaderError;
    EXPECT_FALSE(loader.Open(dir, loaderError));
    EXPECT_EQ(loaderError, error);
  }
  // The files are read as content files: a link out of the content folder is refused.
  fs::remove(dir / "audio" / "music.json");
  // The link leads to the valid shipped file, so the refusal comes from where it points and not
  // from what it holds. The folder still has the last case's bad ambience.json, so music.json must
  // also be reported ahead of it.
  fs::create_symlink(fs::path(CROSSROADS_CONTENT_DIR) / "audio" / "music.json", dir / "audio" / "music.json");
  SoundRecipes recipes;
  std::string error;
  EXPECT_FALSE(ReadSoundRecipes(dir, recipes, error));
  EXPECT_EQ(error, "content: audio/music.json: a link that leads outside the content folder");
  fs::remove_all(dir);
}

// What the listener asked of the device.
class Recorder : public SoundOutput {
 public:
  // Keeps the names in the order played and drops the rest of the request; the tests compare this
  // list.
  void PlayEffect(const Play& play) override { effects.push_back(play.sound); }
  void SetEffectsGain(float gain) override { effectsGain = gain; }
  // Overwrites what the slot held, so the tests see the latest state and not a history. An empty
  // name means that nothing loops in the slot.
  void SetLoop(int slot, const std::string& name, float gain) override {
    loops[slot] = name;
    loopGains[slot] = gain;
  }
  void SetListener(const engine::Vec3&, const engine::Vec3&, const engine::Vec3&) override {}
  void SetPaused(bool p) override { paused = p; }
  std::vector<std::string> effects;
  float effectsGain = 0.0f;
  // Besides the music's slot, the tests read the ambience from slots 1 and 2: with two, one scene
  // can fade out while the next fades in.
  std::string loops[3];
  float loopGains[3] = {0, 0, 0};
  bool paused = false;
};

class Listener : public ::testing::Test {
 protected:
  // Rendering the bank is the slow part (seconds in a sanitizer build): once for the suite.
  static void SetUpTestSuite() {
    std::string error;
    // The suite owns the bank through a raw static pointer, freed in TearDownTestSuite. If loading
    // fails it stays null, and SetUp then fails each test before anything dereferences it.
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
    // Reserved in full because `typed` refers to strings inside these vectors. Growing a vector
    // would move them, and the characters of a short string move with it, leaving the earlier
    // views dangling.
    keys.reserve(fields.size());
    texts.reserve(fields.size());
    std::vector<engine::TraceField> typed;
    for (const auto& item : fields.items()) {
      keys.push_back(item.key());
      const nlohmann::json& v = item.value();
      engine::TraceValue value;
      // Integers are asked for before numbers in general, since is_number is true for both. A JSON
      // null matches no branch and is recorded as a default TraceValue, which is what the tap with
      // `"button": null` relies on.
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
      // The world steps first, so that Update reads a clock that already includes this frame.
      world_.Step(1.0f / 60.0f);
      sounds_->Update(&world_, 1.0f / 60.0f);
    }
  }
  static inline SoundBank* bank_ = nullptr;
  Recorder out_;
  engine::World world_;
  // Declared last and so destroyed first, while the output and the world it was attached to still
  // exist.
  std::unique_ptr<GameSounds> sounds_;
};

TEST_F(Listener, EachMomentPlaysItsSound) {
  struct Case {
    const char* type;
    const char* fields;
    const char* sound;  // "" for none
  };
  // The cases run in order on one listener, and only the list of effects is cleared between them,
  // so what the listener remembers carries over. The "big" animation says nothing of good or bad
  // itself; it follows a meter record of -1.0. Keep that in mind when reordering or inserting
  // cases.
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
      // Compares the whole list, so a second sound for the same record fails too. No frame runs in
      // between: the sound has to be asked for during Record.
      EXPECT_EQ(out_.effects, std::vector<std::string>{c.sound}) << c.type << " " << c.fields;
    } else {
      EXPECT_TRUE(out_.effects.empty()) << c.type << " " << c.fields << " played " << out_.effects[0];
    }
  }
}

TEST_F(Listener, FootstepsFollowTheWalkInGameTimeAndStopWithIt) {
  // These two objects make up the path "Walker/Model" that the animation records name.
  engine::SceneObject& walker = world_.CreateObject("Walker");
  world_.CreateObject("Model", &walker);
  Record("anim", {{"object", "Walker/Model"}, {"op", "enter"}, {"name", "walking"}});
  Frames(120);  // 2 s of walking: a step every 0.5 s
  // Counts since the start of the test, as the list is never cleared here; a count that stays at 4
  // means no step was added.
  auto steps = [this] { return std::count(out_.effects.begin(), out_.effects.end(), "step"); };
  EXPECT_EQ(steps(), 4);
  // Frames still hands Update 1/60 s a frame, so the steps stop only if they are timed by the
  // world's clock and not by that argument.
  world_.clock().SetTimeScale(0.0f);  // a fade freezes the walk, and its steps
  Frames(120);
  EXPECT_EQ(steps(), 4);
  // Time runs again before the walk ends, so the last check shows that leaving the walking
  // animation stops the steps, not the frozen clock.
  world_.clock().SetTimeScale(1.0f);
  Record("anim", {{"object", "Walker/Model"}, {"op", "enter"}, {"name", "idle"}});
  Frames(120);
  EXPECT_EQ(steps(), 4);
}

TEST_F(Listener, TheLevelsAmbienceAndTheMusicDuckingUnderTheChoice) {
  Frames(10);
  // The undisturbed music gain, against which the ducked and the restored gains are measured
  // below.
  const float full = out_.loopGains[GameSounds::kMusicSlot];
  EXPECT_EQ(out_.loops[GameSounds::kMusicSlot], "music");
  EXPECT_GT(full, 0.0f);
  Record("level_event", {{"level", "Level2"}, {"event", 0}});
  // Three seconds, long enough for one ambience to replace another. Which of the two slots the new
  // one takes is left open, so both are looked at.
  Frames(180);
  EXPECT_TRUE(out_.loops[1] == "street" || out_.loops[2] == "street");
  Record("level_event", {{"level", "Level2"}, {"event", 1}});  // the rain scene
  Frames(180);
  EXPECT_TRUE(out_.loops[1] == "rain" || out_.loops[2] == "rain");
  EXPECT_TRUE(out_.loops[1].empty() || out_.loops[2].empty()) << "the street should have faded out";
  Record("choices", {{"choose1", "a"}, {"choose2", "b"}});
  Frames(60);
  // An offered choice lowers the music to `duck` times its gain within a second, and an accepted
  // answer brings it back just as soon.
  EXPECT_NEAR(out_.loopGains[GameSounds::kMusicSlot], full * bank_->mix.duck, 1e-4f);
  Record("tap", {{"answer", 0}, {"accepted", true}});
  Frames(60);
  EXPECT_NEAR(out_.loopGains[GameSounds::kMusicSlot], full, 1e-4f);
  // Settings: music off stops it, effects off mutes effects and ambience.
  sounds_->SetSettings({false, 80, false, 60});
  // No frame runs after SetSettings, so the new settings must reach the output at once and not at
  // the next Update.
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
  // The same record as during the pause. Exactly one effect in the list shows that the earlier one
  // was dropped, not kept back and played on resuming.
  Record("fade", {{"kind", "fading"}});
  EXPECT_EQ(out_.effects.size(), 1u);
}

}  // namespace
}  // namespace audio
