// The synth: builds every sound of the game from authored parameters (content/audio/*.json)
// into PCM at start-up, so no sample file ships and the browser downloads nothing but JSON.
// A sound is a list of voices (an oscillator or noise through an envelope, an optional pitch
// glide, FM, vibrato and filter), each placed at a time and a pan; music is notes on tracks of
// instruments (voices without a pitch), rendered into one seamless loop; an ambience is noise
// beds with slow swells plus sounds scattered at random times, also a seamless loop.
// Pure computation: no device, no OpenAL; the output layer uploads what this makes.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // recipes are JSON

namespace audio {

inline constexpr int kSampleRate = 44100;

// Interleaved float PCM at kSampleRate.
struct Pcm {
  int channels = 1;
  std::vector<float> samples;
  std::size_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
  double seconds() const { return static_cast<double>(frames()) / kSampleRate; }
};

enum class Wave { sine, triangle, square, saw, noise, pink, brown };
enum class FilterKind { none, lowpass, highpass, bandpass };

struct Filter {
  FilterKind kind = FilterKind::none;
  float from = 1000.0f;  // cutoff (or centre) at the start, Hz
  float to = 1000.0f;    // at the end of `glide`
  float glide = 0.0f;    // seconds; 0: fixed at `from`
  float q = 0.707f;
};

// One voice: what sounds, how loud over time, and where.
struct Voice {
  Wave wave = Wave::sine;
  float freq = 440.0f;    // Hz at the start
  float freqTo = 0.0f;    // glide target (0: no glide)
  float glide = 0.0f;     // seconds to reach freqTo (exponential)
  float attack = 0.005f;  // seconds, linear rise
  float decay = 0.2f;     // seconds for the level to fall 1/e of the way toward `sustain`
  float sustain = 0.0f;   // level held after the decay, 0 to 1
  float length = 0.3f;    // seconds from the start to the release
  float release = 0.05f;  // seconds to fall silent after `length`
  float gain = 1.0f;
  float pan = 0.0f;       // -1 left .. 1 right (stereo renders only)
  float start = 0.0f;     // seconds into the sound
  float fmRatio = 0.0f;   // modulator frequency / carrier (0: no FM)
  float fmIndex = 0.0f;   // modulation index at the start
  float fmDecay = 0.0f;   // seconds for the index to fall 1/e (0: constant)
  float vibratoRate = 0.0f;
  float vibratoDepth = 0.0f;  // fraction of the frequency
  float tremoloRate = 0.0f;   // amplitude wobble (a rustle, a crowd's babble)
  float tremoloDepth = 0.0f;  // 0 to 1
  float detune = 0.0f;        // cents of a second, detuned copy (0: none): a warmer pad
  Filter filter;
  std::uint32_t seed = 1;     // noise
  // Seconds until the voice is silent.
  float End() const { return start + length + release; }
};

struct Reverb {
  float mix = 0.0f;   // wet level (0: dry only)
  float room = 0.7f;  // 0..1, feedback of the combs (tail length)
  float damp = 0.4f;  // 0..1, high-frequency loss in the tail
};

// A sound effect: its voices, peak level and optional reverb.
struct SoundRecipe {
  std::vector<Voice> voices;
  float peak = 0.5f;  // the rendered sound is scaled to this peak
  Reverb reverb;
  float tail = 0.0f;  // extra seconds kept after the last voice (the reverb's tail)
};

// Renders on this thread give up (throwing RenderStopped) within a few thousand samples of
// `stop` being set while the guard lives, so quitting never waits for a loop of music or an
// ambience to finish; what a stopped render leaves is to be thrown away.
struct RenderStopped {};
class StopRendersOn {
 public:
  explicit StopRendersOn(const std::atomic<bool>& stop);
  ~StopRendersOn();
  StopRendersOn(const StopRendersOn&) = delete;
  StopRendersOn& operator=(const StopRendersOn&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Renders one voice into `out` (interleaved, `channels` 1 or 2), adding, from frame `offset`;
// with `wrap` the frames past the end wrap around to the start (seamless loops).
void RenderVoice(const Voice& voice, Pcm& out, std::size_t offset, float gain, bool wrap);
Pcm RenderSound(const SoundRecipe& recipe, int channels = 1);

// A named instrument is a voice whose pitch, start and length come from each note.
struct Note {
  std::vector<float> freqs;  // a chord sounds every pitch
  float beat = 0.0f;
  float beats = 1.0f;
  float velocity = 1.0f;
};
struct Track {
  Voice instrument;
  float gain = 1.0f;
  float pan = 0.0f;
  std::vector<Note> notes;
  float strum = 0.0f;  // seconds between the pitches of a chord
};
struct MusicRecipe {
  float tempo = 90.0f;  // beats per minute
  float beats = 16.0f;  // length of the loop
  std::vector<Track> tracks;
  Reverb reverb;
  float peak = 0.5f;
};
Pcm RenderMusic(const MusicRecipe& recipe);

// An ambience: beds that run all through, and sounds at random times.
struct Bed {
  Voice voice;  // its length is the loop's; slow swells through the tremolo
};
struct Scatter {
  SoundRecipe sound;
  float everyMin = 1.0f, everyMax = 4.0f;  // seconds between two
  float gainMin = 0.5f, gainMax = 1.0f;
  float pitchMin = 1.0f, pitchMax = 1.0f;  // playback-rate factor
  float panMin = -0.7f, panMax = 0.7f;
};
struct AmbienceRecipe {
  float length = 12.0f;  // seconds of the loop
  std::vector<Bed> beds;
  std::vector<Scatter> scatters;
  Reverb reverb;
  float peak = 0.3f;
  std::uint32_t seed = 1;
};
Pcm RenderAmbience(const AmbienceRecipe& recipe);

// A sound, the music loop or an ambience rendered a slice at a time (about kSliceFrames frames
// of one voice or of the reverb a step), for a frontend that keeps drawing meanwhile (the
// browser page has no threads): the same samples as rendering it whole, since both run the
// same steps.
inline constexpr std::size_t kSliceFrames = 8192;
class SlicedRender {
 public:
  struct State;
  explicit SlicedRender(std::unique_ptr<State> state);
  SlicedRender(SlicedRender&&) noexcept;
  SlicedRender& operator=(SlicedRender&&) noexcept;
  ~SlicedRender();
  // Renders the next slice; false once all of it is rendered.
  bool Step();
  // The result, whatever is left rendered first; once.
  Pcm Take();

 private:
  std::unique_ptr<State> state_;
};
SlicedRender SliceSound(SoundRecipe recipe, int channels = 1);
SlicedRender SliceMusic(MusicRecipe recipe);
SlicedRender SliceAmbience(AmbienceRecipe recipe);

// Note names ("A4" = 440 Hz, "C#5", "Bb3") to Hz; nullopt for a bad name.
std::optional<float> NoteFrequency(const std::string& name);

// What making a recipe takes, known before anything is rendered: how long the result lasts
// times its channels (its size: a stereo second counts twice), and how many seconds of voices
// the synth runs to make it, its passes over the result included (its work: each pitch of a
// chord, each note of an arpeggio and each scattered sound counts on its own).
struct RenderCost {
  double channelSeconds = 0.0;
  double work = 0.0;
  RenderCost& operator+=(const RenderCost& o) {
    channelSeconds += o.channelSeconds;
    work += o.work;
    return *this;
  }
};

// Bounds on what recipes may ask of the synth. Every sound is made at start-up, on a phone's
// browser too, so content must not be able to exhaust memory or stall the launch: the readers
// refuse a recipe past any of these, naming the field. The game's own recipes stay well under
// each, the bank's size nearest at about a third (docs/content.md, "Sound recipes").
namespace limits {
inline constexpr std::size_t kSounds = 256;           // effects in sounds.json
inline constexpr std::size_t kNotesPerVoice = 64;     // an arpeggio's notes
inline constexpr std::size_t kVoicesPerSound = 64;    // an arpeggio's notes count each
inline constexpr double kSoundSeconds = 30.0;         // one effect, its tail included
inline constexpr double kSoundWork = 240.0;           // seconds of voices for one effect
inline constexpr double kMusicSeconds = 120.0;        // the music loop
inline constexpr std::size_t kTracks = 32;
inline constexpr std::size_t kMusicPitches = 4096;    // every pitch of every note of every track
inline constexpr double kMusicWork = 2400.0;
inline constexpr std::size_t kAmbiences = 64;
inline constexpr std::size_t kBeds = 16;              // per ambience
inline constexpr std::size_t kScatters = 32;          // per ambience
inline constexpr std::size_t kScattered = 4096;       // sounds one ambience's loop may scatter
inline constexpr double kAmbienceWork = 2400.0;
inline constexpr double kBankChannelSeconds = 600.0;  // the whole bank: ten minutes of mono
inline constexpr double kBankWork = 8000.0;
}  // namespace limits

RenderCost CostOf(const SoundRecipe& recipe, int channels = 1);
RenderCost CostOf(const MusicRecipe& recipe);
RenderCost CostOf(const AmbienceRecipe& recipe);

// Reading recipes from JSON. Each throws RecipeError naming the field path ("sounds.tap:
// voices[1]: `wave`: unknown wave \"sinus\" (sine, triangle, square, saw, noise, pink, brown)").
struct RecipeError {
  std::string message;
};
// A number of a recipe, finite and within [low, high], read wide so that one beyond the float
// range (1e39) is refused rather than turned into infinity: "`gain`: 9 is out of range [0, 4]".
float ReadNumber(const nlohmann::json& j, const std::string& where, const char* key, float low, float high);
Voice ParseVoice(const nlohmann::json& j, const std::string& where, const Voice* base = nullptr);
SoundRecipe ParseSound(const nlohmann::json& j, const std::string& where);
MusicRecipe ParseMusic(const nlohmann::json& j, const std::string& where);
AmbienceRecipe ParseAmbience(const nlohmann::json& j, const std::string& where,
                             const std::map<std::string, SoundRecipe>& sounds);

// Measures for tests and tuning: peak and RMS over a range of frames (all channels).
float Peak(const Pcm& pcm, std::size_t from = 0, std::size_t to = SIZE_MAX);
float Rms(const Pcm& pcm, std::size_t from = 0, std::size_t to = SIZE_MAX);
// A 16-bit WAV file of the PCM (for listening and for spectrograms); false when it cannot write.
bool WriteWav(const Pcm& pcm, const std::string& path);

}  // namespace audio
