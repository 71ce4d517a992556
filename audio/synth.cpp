// Oscillators, noise, envelopes, filters and a small reverb; the recipe readers.
#include "audio/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>


namespace audio {

namespace {

// Reads synth recipes from JSON, estimates what they cost and renders them to float samples. The
// parsers throw RecipeError at the first fault, and the renderers lean on the ranges they checked,
// such as frequencies and gaps above zero. A render is a Stages list over a recipe and a Pcm kept
// together in SlicedRender::State: size the buffer, add the voices, add the reverb, normalise.
// Each Step runs one slice of the current stage, and the whole renders run the same stages to
// their end. Long loops poll a per-thread flag and leave by throwing RenderStopped.
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kRate = static_cast<float>(kSampleRate);

// Points at the flag of the innermost StopRendersOn alive on this thread, or is null when renders
// may not be stopped. Being thread-local, it leaves renders on other threads alone.
thread_local const std::atomic<bool>* tStop = nullptr;

// Every this many frames a long loop asks whether to give up.
constexpr std::size_t kStopCheckFrames = 4096;
// Relaxed order is enough because no other data is read on the strength of the flag. The throw
// leaves the Pcm being rendered half filled.
void CheckStop() {
  if (tStop && tStop->load(std::memory_order_relaxed)) throw RenderStopped{};
}

// xorshift32: the same noise on every platform for the same seed.
struct Noise {
  std::uint32_t state;
  // Zero is replaced because xorshift maps zero to zero, and the noise would then stay at a
  // constant -1.
  explicit Noise(std::uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
  float White() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Maps the 32-bit state to -1..1: 2147483648 gives 0, and the largest states round to 1.
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// Band-limited step correction, so that the saw and the square do not alias into whistles.
float PolyBlep(float t, float dt) {
  // `t` is the phase and `dt` the phase step of one sample; the result is nonzero only within one
  // sample of the wrap. With dt 0.01, t 0.005 gives -0.25 and t 0.995 gives 0.25. Callers cap dt
  // at 0.5, so that the two zones meet but do not overlap.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

// A second-order filter. Set replaces the coefficients and keeps the past samples, so a voice can
// retune it while it sounds without restarting it.
class Biquad {
 public:
  void Set(FilterKind kind, float freq, float q) {
    // Stopping at 0.45 of the sample rate keeps w0 below pi, so sin(w0) and with it alpha stay
    // above zero. The floor on q keeps the division for alpha finite.
    freq = std::clamp(freq, 20.0f, 0.45f * kRate);
    q = std::max(q, 0.1f);
    const float w0 = kTwoPi * freq / kRate;
    const float cosw = std::cos(w0);
    const float alpha = std::sin(w0) / (2.0f * q);
    float b0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
      case FilterKind::lowpass:
        b0 = (1.0f - cosw) * 0.5f;
        b1 = 1.0f - cosw;
        b2 = b0;
        break;
      case FilterKind::highpass:
        b0 = (1.0f + cosw) * 0.5f;
        b1 = -(1.0f + cosw);
        b2 = b0;
        break;
      case FilterKind::bandpass:
        b0 = alpha;
        b2 = -alpha;
        break;
      case FilterKind::none:
        b0 = 1.0f + alpha;
        break;
    }
    const float a0 = 1.0f + alpha;
    // Dividing by a0 here makes the output's own coefficient 1, which saves a division for each
    // sample in Process.
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = -2.0f * cosw / a0;
    a2_ = (1.0f - alpha) / a0;
  }
  float Process(float x) {
    const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The older sample of each pair is overwritten first; the other way round both would hold the
    // newest.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Returns the frequency itself at time `t`, not a ratio. The slide is even in pitch: from 200 to
// 800 over 2 s it is at 400 after 1 s. After `glide` it stays at `to`; a zero `to` or `glide`
// holds `from`.
float GlideFactor(float from, float to, float glide, float t) {
  if (to <= 0.0f || glide <= 0.0f) return from;
  const float k = std::min(t / glide, 1.0f);
  return from * std::pow(to / from, k);
}

// The tone of one oscillator at phase `phase` (0..1) advancing by `dt` per sample.
float Oscillate(Wave wave, float phase, float dt) {
  switch (wave) {
    case Wave::sine:
      return std::sin(kTwoPi * phase);
    case Wave::triangle:
      // Runs from 1 at phase 0 down to -1 at 0.5 and back. It has corners but no jumps, so it goes
      // without PolyBlep.
      return 4.0f * std::fabs(phase - 0.5f) - 1.0f;
    case Wave::saw:
      return 2.0f * phase - 1.0f - PolyBlep(phase, dt);
    case Wave::square: {
      // A square jumps up at phase 0 and down at 0.5, so it takes two corrections, the second with
      // the phase shifted by half a cycle. Exactly on either jump the result is 0, the middle of
      // the step.
      float s = phase < 0.5f ? 1.0f : -1.0f;
      s += PolyBlep(phase, dt);
      s -= PolyBlep(std::fmod(phase + 0.5f, 1.0f), dt);
      return s;
    }
    // VoiceRender takes the noise waves from NoiseSource, so they do not come through here.
    default:
      return 0.0f;
  }
}

// Noise colours: white; pink (-3 dB an octave, Kellet's filter); brown (-6 dB, a leaky sum).
class NoiseSource {
 public:
  NoiseSource(Wave wave, std::uint32_t seed) : wave_(wave), noise_(seed) {}
  float Next() {
    const float w = noise_.White();
    if (wave_ == Wave::pink) {
      // Three one-pole low-passes with different corners, summed with a little of the raw noise,
      // approximate pink's slope. Brown reuses b0_ for its sum, which is fine since a source keeps
      // one wave for life.
      b0_ = 0.99765f * b0_ + w * 0.0990460f;
      b1_ = 0.96300f * b1_ + w * 0.2965164f;
      b2_ = 0.57000f * b2_ + w * 1.0526913f;
      return (b0_ + b1_ + b2_ + w * 0.1848f) * 0.22f;
    }
    if (wave_ == Wave::brown) {
      // Dividing by 1.02 is the leak: with input in -1..1 the sum cannot leave that range, where a
      // plain running sum would wander off. The factor 3.5 then lifts its low level.
      b0_ = (b0_ + 0.02f * w) / 1.02f;
      return b0_ * 3.5f;
    }
    return w;
  }

 private:
  Wave wave_;
  Noise noise_;
  float b0_ = 0, b1_ = 0, b2_ = 0;
};

bool IsNoise(Wave w) { return w == Wave::noise || w == Wave::pink || w == Wave::brown; }

// A compact Schroeder reverb (four combs, two all-passes a channel, the right channel's
// delays a little longer for width).
class ReverbUnit {
 public:
  explicit ReverbUnit(const Reverb& r, int spread) {
    // Delay lengths in samples. They differ so that the combs' echoes do not fall together;
    // `spread` lengthens each of them for the other channel.
    const int combs[4] = {1116, 1188, 1277, 1356};
    const int passes[2] = {556, 441};
    for (int i = 0; i < 4; ++i) combs_[i].buffer.assign(static_cast<std::size_t>(combs[i] + spread), 0.0f);
    for (int i = 0; i < 2; ++i) passes_[i].buffer.assign(static_cast<std::size_t>(passes[i] + spread), 0.0f);
    // Feedback runs from 0.7 to 0.98 as the room goes from 0 to 1 and must stay below 1, or the
    // tail would grow instead of dying. A room of 0.5 gives 0.84.
    feedback_ = 0.7f + 0.28f * std::clamp(r.room, 0.0f, 1.0f);
    damp_ = std::clamp(r.damp, 0.0f, 1.0f) * 0.4f;
  }
  float Process(float in) {
    float out = 0.0f;
    // The combs run side by side on the same input and their outputs are summed. Each slot is read
    // before it is overwritten, so the buffer's length is the delay, and nothing comes out until
    // the shortest comb has gone round once.
    for (Comb& c : combs_) {
      const float y = c.buffer[c.at];
      // A one-pole low-pass inside the feedback loop: a higher damp makes the high frequencies
      // fade faster at each round.
      c.store = y * (1.0f - damp_) + c.store * damp_;
      c.buffer[c.at] = in + c.store * feedback_;
      if (++c.at == c.buffer.size()) c.at = 0;
      out += y;
    }
    // The all-passes run one after the other on the combs' sum. They smear the echoes closer
    // together and leave the balance of frequencies alone.
    for (Pass& p : passes_) {
      const float b = p.buffer[p.at];
      p.buffer[p.at] = out + b * 0.5f;
      if (++p.at == p.buffer.size()) p.at = 0;
      out = b - out;
    }
    return out;
  }

 private:
  struct Comb {
    std::vector<float> buffer;
    std::size_t at = 0;
    float store = 0.0f;
  };
  struct Pass {
    std::vector<float> buffer;
    std::size_t at = 0;
  };
  Comb combs_[4];
  Pass passes_[2];
  float feedback_ = 0.84f;
  float damp_ = 0.2f;
};

// Adds the reverb of `pcm` to itself, a slice of frames at a time. With `wrap` the input runs
// through twice and the second pass is kept, so the tail of the loop's end rings on into its
// start.
class ReverbRender {
 public:
  ReverbRender(Pcm& pcm, const Reverb& r, bool wrap) : pcm_(pcm), mix_(r.mix), left_(r, 0), right_(r, 23) {
    // No mix or no samples means no work: the wet buffer is not allocated and Step returns false
    // at once.
    active_ = r.mix > 0.0f && !pcm.samples.empty();
    if (!active_) return;
    frames_ = pcm.frames();
    ch_ = pcm.channels;
    wet_.assign(pcm.samples.size(), 0.0f);
    // Pass 0 only fills the delay lines and pass 1 is recorded; without `wrap` the first is
    // skipped.
    pass_ = wrap ? 0 : 1;
  }

  // Runs up to `slice` more frames through the reverb; false once its wet signal is added.
  bool Step(std::size_t slice) {
    if (!active_) return false;
    const float inputGain = 0.05f;
    while (pass_ < 2) {
      // `slice` counts down across both passes, so one call can finish the first and go on into
      // the second. i_ and pass_ carry the place over to the next call.
      for (; i_ < frames_ && slice > 0; ++i_, --slice) {
        const std::size_t i = i_;
        if (i % kStopCheckFrames == 0) CheckStop();
        float in = 0.0f;
        for (int c = 0; c < ch_; ++c) in += pcm_.samples[i * ch_ + c];
        in *= inputGain / static_cast<float>(ch_);
        const float l = left_.Process(in);
        const float rr = ch_ == 2 ? right_.Process(in) : l;
        if (pass_ == 1) {
          wet_[i * ch_] = l;
          if (ch_ == 2) wet_[i * ch_ + 1] = rr;
        }
      }
      if (i_ < frames_) return true;
      ++pass_;
      i_ = 0;
    }
    // Added only after the last pass. Mixed in earlier, the wet signal would be read back as
    // input.
    for (std::size_t i = 0; i < pcm_.samples.size(); ++i) pcm_.samples[i] += mix_ * wet_[i];
    active_ = false;
    return false;
  }

 private:
  Pcm& pcm_;
  float mix_;
  ReverbUnit left_, right_;
  std::vector<float> wet_;
  bool active_ = false;
  std::size_t frames_ = 0, i_ = 0;
  int ch_ = 1;
  int pass_ = 2;
};

// Scales the samples so that the loudest is exactly `peak`. Near silence is left alone, since
// dividing by it would blow it up.
void Normalise(Pcm& pcm, float peak) {
  const float current = Peak(pcm);
  if (current <= 1e-9f) return;
  const float k = peak / current;
  for (float& s : pcm.samples) s *= k;
}

// A few milliseconds' fade at both ends, so that a cut reverb tail or a noise start never clicks.
void SoftEnds(Pcm& pcm) {
  const std::size_t frames = pcm.frames();
  // Five milliseconds, or half of a shorter sound so that the two fades do not overlap. The first
  // and last frames become exactly 0, and an empty Pcm gives an edge of 0.
  const std::size_t edge = std::min<std::size_t>(frames / 2, kSampleRate / 200);
  for (std::size_t i = 0; i < edge; ++i) {
    const float k = static_cast<float>(i) / static_cast<float>(edge);
    for (int c = 0; c < pcm.channels; ++c) {
      pcm.samples[i * pcm.channels + c] *= k;
      pcm.samples[(frames - 1 - i) * pcm.channels + c] *= k;
    }
  }
}

// Moves the filter along with the tone so that the timbre keeps its character: by a factor of 2,
// 440 Hz becomes 880 and a 1000 Hz cutoff 2000. Times are untouched, so a raised sound is no
// shorter and CostOf still holds for it.
Voice Pitched(Voice v, float factor) {
  v.freq *= factor;
  if (v.freqTo > 0.0f) v.freqTo *= factor;
  if (v.filter.kind != FilterKind::none) {
    v.filter.from *= factor;
    v.filter.to *= factor;
  }
  return v;
}

// --- reading recipes ---

// An empty `where` is a file's own field, named by itself.
[[noreturn]] void Fail(const std::string& where, const std::string& message) {
  throw RecipeError{where.empty() ? message : where + ": " + message};
}

float Number(const nlohmann::json& j, const std::string& where, const char* key, float low, float high) {
  return ReadNumber(j, where, key, low, high);
}

// A figure for a message: "3000.4", "1e+30".
std::string Figure(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// A count past its limit: "`notes`: 2000 notes; a voice plays at most 64".
[[noreturn]] void TooMany(const std::string& where, const char* key, std::size_t count, const char* what,
                          const char* whose, std::size_t limit) {
  Fail(where, std::string("`") + key + "`: " + std::to_string(count) + " " + what + "; " + whose + " at most " +
                  std::to_string(limit));
}

// Sounds a scatter places at most in a loop of `length` seconds: its gaps are `everyMin` or more.
double Scattered(const Scatter& s, float length) {
  // An upper bound, with the first sound at 0 and each gap the shortest. A 10 s loop with gaps of
  // 2 s or more counts as 5 + 1 = 6. The gap must be above zero, which ParseAmbience's range for
  // `every` ensures.
  return std::floor(static_cast<double>(length) / static_cast<double>(s.everyMin)) + 1.0;
}

// A whole number in [0, high] (a noise seed).
std::uint32_t Whole(const nlohmann::json& j, const std::string& where, const char* key, double high) {
  const double v = j.is_number() ? j.get<double>() : -1.0;
  // A value that is not a number was turned into -1 and fails here with the same message. Written
  // as a negated range test, it refuses NaN too. `high` must fit in 32 bits for the cast below.
  if (!(v >= 0.0 && v <= high) || v != std::floor(v)) {
    char range[96];
    std::snprintf(range, sizeof range, "`%s`: expected a whole number in [0, %g]", key, high);
    Fail(where, range);
  }
  return static_cast<std::uint32_t>(v);
}

// Takes a note name or a number of hertz. The lower bound of 1 matters: glides and arpeggios
// divide by a voice's frequency.
float Frequency(const nlohmann::json& j, const std::string& where, const char* key) {
  if (j.is_string()) {
    const auto f = NoteFrequency(j.get<std::string>());
    if (!f) Fail(where, std::string("`") + key + "`: \"" + j.get<std::string>() + "\" is not a note (like A4, C#5, Bb3)");
    return *f;
  }
  return Number(j, where, key, 1.0f, 20000.0f);
}

void Range(const nlohmann::json& j, const std::string& where, const char* key, float low, float high, float& a,
           float& b) {
  // A pair gives the two ends, which may be equal; a single number sets both. An array of another
  // length falls through to Number and is refused there.
  if (j.is_array() && j.size() == 2) {
    a = Number(j[0], where, key, low, high);
    b = Number(j[1], where, key, low, high);
    if (b < a) Fail(where, std::string("`") + key + "`: the range runs backwards");
    return;
  }
  a = b = Number(j, where, key, low, high);
}

// Calls `fn` for each field except `about`, and throws on one not in `known`, so a misspelt
// setting cannot go unnoticed. The json type iterates in key order, not file order, so a handler
// must not count on another field having been read; defaults that depend on two fields are settled
// after the call.
template <class Fn>
void EachKey(const nlohmann::json& j, const std::string& where, std::initializer_list<const char*> known, Fn&& fn) {
  if (!j.is_object()) Fail(where, "expected an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "about") continue;  // a note for the author
    if (std::find_if(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }) == known.end()) {
      std::string list;
      for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      Fail(where, "unknown field `" + it.key() + "` (known: " + list + ")");
    }
    fn(it.key(), it.value());
  }
}

Wave ParseWave(const nlohmann::json& j, const std::string& where) {
  static const std::pair<const char*, Wave> names[] = {{"sine", Wave::sine},   {"triangle", Wave::triangle},
                                                       {"square", Wave::square}, {"saw", Wave::saw},
                                                       {"noise", Wave::noise}, {"pink", Wave::pink},
                                                       {"brown", Wave::brown}};
  const std::string name = j.is_string() ? j.get<std::string>() : std::string();
  for (const auto& [n, w] : names)
    if (name == n) return w;
  Fail(where, "`wave`: unknown wave \"" + name + "\" (sine, triangle, square, saw, noise, pink, brown)");
}

Filter ParseFilter(const nlohmann::json& j, const std::string& where) {
  Filter f;
  const std::string at = where + ": filter";
  EachKey(j, at, {"type", "freq", "to", "glide", "q"}, [&](const std::string& key, const nlohmann::json& v) {
    if (key == "type") {
      const std::string t = v.is_string() ? v.get<std::string>() : std::string();
      if (t == "lowpass") f.kind = FilterKind::lowpass;
      else if (t == "highpass") f.kind = FilterKind::highpass;
      else if (t == "bandpass") f.kind = FilterKind::bandpass;
      else Fail(at, "`type`: unknown filter \"" + t + "\" (lowpass, highpass, bandpass)");
    } else if (key == "freq") {
      f.from = Frequency(v, at, "freq");
    } else if (key == "to") {
      f.to = Frequency(v, at, "to");
    } else if (key == "glide") {
      f.glide = Number(v, at, "glide", 0.0f, 600.0f);
    } else if (key == "q") {
      f.q = Number(v, at, "q", 0.1f, 30.0f);
    }
  });
  if (f.kind == FilterKind::none) Fail(at, "`type` is missing");
  // Without `to` the cutoff stands still, as GlideFactor between equal ends returns `from`. It
  // waits until both fields have been read.
  if (!j.contains("to")) f.to = f.from;
  return f;
}

Reverb ParseReverb(const nlohmann::json& j, const std::string& where) {
  Reverb r;
  const std::string at = where + ": reverb";
  EachKey(j, at, {"mix", "room", "damp"}, [&](const std::string& key, const nlohmann::json& v) {
    if (key == "mix") r.mix = Number(v, at, "mix", 0.0f, 2.0f);
    if (key == "room") r.room = Number(v, at, "room", 0.0f, 1.0f);
    if (key == "damp") r.damp = Number(v, at, "damp", 0.0f, 1.0f);
  });
  return r;
}

}  // namespace

float ReadNumber(const nlohmann::json& j, const std::string& where, const char* key, float low, float high) {
  if (!j.is_number()) Fail(where, std::string("`") + key + "`: expected a number");
  const double wide = j.get<double>();
  // Compared as floats, as the field holds it: 0.1 is at a bound of 0.1f, not under it.
  const bool fits = std::fabs(wide) <= static_cast<double>(std::numeric_limits<float>::max());
  const float v = fits ? static_cast<float>(wide) : 0.0f;
  if (!fits || v < low || v > high) {
    char range[96];
    std::snprintf(range, sizeof range, "`%s`: %g is out of range [%g, %g]", key, wide, static_cast<double>(low),
                  static_cast<double>(high));
    Fail(where, range);
  }
  return v;
}

// Accepts a letter A to G, an optional # or b, and one octave digit. A4 gives (4 + 1) * 12 + 9 =
// 69 and so 440 Hz; each 12 steps double it. A flat or sharp may cross the octave: Cb4 gives 59,
// the same as B3.
std::optional<float> NoteFrequency(const std::string& name) {
  if (name.size() < 2) return std::nullopt;
  static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  const char letter = name[0];
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int semitone = semitones[letter - 'A'];
  std::size_t i = 1;
  if (name[i] == '#') {
    ++semitone;
    ++i;
  } else if (name[i] == 'b') {
    --semitone;
    ++i;
  }
  // The length is compared first, so for a name like "C#" with no digit name[i] is not looked at.
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') return std::nullopt;
  const int octave = name[i] - '0';
  const int midi = (octave + 1) * 12 + semitone;
  return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f);
}

// Sets the flag for this thread while the object lives. The earlier one is put back at the end, so
// scopes can nest; `stop` must outlive the object, and it must be destroyed on the thread that
// made it.
StopRendersOn::StopRendersOn(const std::atomic<bool>& stop) : previous_(tStop) { tStop = &stop; }
StopRendersOn::~StopRendersOn() { tStop = previous_; }

namespace {

// One voice, a slice of frames at a time: RenderVoice's loop with its state kept between
// slices, so a slice renders exactly the samples the whole loop would.
class VoiceRender {
 public:
  VoiceRender(const Voice& v, Pcm& out, std::size_t offset, float gain, bool wrap)
      : v_(v), out_(out), offset_(offset), gain_(gain), wrap_(wrap), source_(v.wave, v.seed) {
    // Reads the buffer's size now, so `out` must already have its final length. `v` and `out` are
    // kept by reference and must outlive the render.
    total_ = out.frames();
    // An empty buffer gives a voice of no frames, which also keeps the modulo in Step from
    // dividing by zero.
    frames_ = total_ == 0 ? 0 : static_cast<std::size_t>(std::ceil((v.length + v.release) * kRate));
    ch_ = out.channels;
    // Equal-power panning, scaled so that the centre leaves both channels at 1. Hard left gives
    // about 1.414 and 0, which keeps the summed power the same.
    const float theta = (std::clamp(v.pan, -1.0f, 1.0f) + 1.0f) * std::numbers::pi_v<float> * 0.25f;
    panL_ = ch_ == 2 ? std::cos(theta) * std::numbers::sqrt2_v<float> : 1.0f;
    panR_ = ch_ == 2 ? std::sin(theta) * std::numbers::sqrt2_v<float> : 1.0f;
    noise_ = IsNoise(v.wave);
    filtered_ = v.filter.kind != FilterKind::none;
    // Detune is in cents, 1200 to an octave: 100 cents give a ratio of about 1.0595.
    detuneRatio_ = std::pow(2.0f, v.detune / 1200.0f);
    // Exponential curves advance by a constant factor a sample: no exp or pow in the loop.
    attackEnd_ = static_cast<std::size_t>(std::max(v.attack, 0.0f) * kRate);
    releaseAt_ = static_cast<std::size_t>(v.length * kRate);
    // `decay` is a time constant, not a duration: after that many seconds about 37% of the way
    // down to the sustain level is left.
    decayFactor_ = v.decay > 0.0f ? std::exp(-1.0f / (v.decay * kRate)) : 1.0f;
    const bool glides = v.freqTo > 0.0f && v.glide > 0.0f;
    glideEnd_ = glides ? static_cast<std::size_t>(v.glide * kRate) : 0;
    // The n-th root of the whole ratio, so n multiplications land on freqTo: 200 to 800 in two
    // samples gives a factor of 2, passing 400. The max with 1 covers a glide shorter than one
    // sample.
    glideFactor_ = glides ? std::pow(v.freqTo / v.freq, 1.0f / static_cast<float>(std::max<std::size_t>(glideEnd_, 1))) : 1.0f;
    freq_ = v.freq;
    fmFactor_ = v.fmDecay > 0.0f ? std::exp(-1.0f / (v.fmDecay * kRate)) : 1.0f;
    index_ = v.fmIndex;
  }

  // Renders up to `slice` more frames; false once the voice has ended.
  bool Step(std::size_t slice) {
    const Voice& v = v_;
    // Compared with what is left rather than by adding first, since RenderVoice passes the largest
    // size_t and i_ + slice could overflow.
    const std::size_t end = slice >= frames_ - i_ ? frames_ : i_ + slice;
    for (; i_ < end; ++i_) {
      const std::size_t i = i_;
      if (i % kStopCheckFrames == 0) CheckStop();
      std::size_t at = offset_ + i;
      // Past the buffer's end a plain voice is cut and marked finished, while a wrapping one goes
      // on from the start of the loop, on top of what is there.
      if (at >= total_) {
        if (!wrap_) {
          i_ = frames_;
          return false;
        }
        at %= total_;
      }
      const float t = static_cast<float>(i) / kRate;
      // The filter follows its glide once every 32 samples, as the sines and powers are too costly
      // for each one. Sample 0 is among them, so the coefficients are set before the first
      // Process.
      if (filtered_ && (i % 32) == 0) {
        filter_.Set(v.filter.kind, GlideFactor(v.filter.from, v.filter.to, v.filter.glide, t), v.filter.q);
      }
      float s;
      // Noise has no phase, so frequency, glide, vibrato, fm and detune have no effect on it; the
      // filter and the envelope still do.
      if (noise_) {
        s = source_.Next();
      } else {
        float f = freq_;
        if (v.vibratoDepth > 0.0f) f *= 1.0f + v.vibratoDepth * std::sin(kTwoPi * v.vibratoRate * t);
        // Half a cycle a sample is the highest pitch the rate can carry, and the largest dt
        // PolyBlep can take.
        const float dt = std::min(f / kRate, 0.5f);
        float p = phase_;
        // The modulator shifts the phase that is read, not phase_ itself, so the carrier's pitch
        // does not drift. index_ is in radians, hence the division by two pi. The shifted phase is
        // brought back into 0..1, which Oscillate expects.
        if (v.fmRatio > 0.0f) {
          p += index_ * std::sin(kTwoPi * modPhase_) / kTwoPi;
          modPhase_ += dt * v.fmRatio;
          modPhase_ -= std::floor(modPhase_);
          p -= std::floor(p);
          index_ *= fmFactor_;
        }
        s = Oscillate(v.wave, p, dt);
        phase_ += dt;
        phase_ -= std::floor(phase_);
        // A second oscillator with its own phase, averaged with the first so that the level does
        // not rise. The small difference in pitch makes them beat.
        if (v.detune != 0.0f) {
          const float dt2 = std::min(dt * detuneRatio_, 0.5f);
          s = 0.5f * (s + Oscillate(v.wave, phase2_, dt2));
          phase2_ += dt2;
          phase2_ -= std::floor(phase2_);
        }
        if (i < glideEnd_) freq_ *= glideFactor_;
      }
      if (filtered_) s = filter_.Process(s);
      float level;
      if (i < attackEnd_) {
        level = static_cast<float>(i) / static_cast<float>(attackEnd_);
      } else {
        // decaying_ only moves once the attack is over, so the decay starts from full level. With
        // sustain 0.25 the level is about 0.53 after one decay time. With no decay it stays at 1
        // and sustain is not used.
        level = v.decay > 0.0f ? v.sustain + (1.0f - v.sustain) * decaying_ : 1.0f;
        decaying_ *= decayFactor_;
      }
      if (i < releaseAt_) {
        held_ = level;
      } else {
        // Taken once, at the first release sample; -1 means not yet taken. The release thus falls
        // from the level reached, even in the middle of an attack. A voice of length 0 has held
        // nothing and stays silent.
        if (releaseLevel_ < 0.0f) releaseLevel_ = held_;
        const float r = v.release > 0.0f ? std::min((t - v.length) / v.release, 1.0f) : 1.0f;
        const float fall = 1.0f - r;
        // The cube drops quickly and ends gently: halfway through the release an eighth of the
        // level is left.
        level = releaseLevel_ * fall * fall * fall;
      }
      level *= v.gain * gain_;
      // Tremolo only lowers the level: it starts at full and dips to 1 - depth in the middle of
      // each cycle.
      if (v.tremoloDepth > 0.0f)
        level *= 1.0f - v.tremoloDepth * (0.5f - 0.5f * std::cos(kTwoPi * v.tremoloRate * t));
      s *= level;
      if (ch_ == 2) {
        // Samples are added, so voices can overlap in one buffer; it has to be zeroed before the
        // first of them.
        out_.samples[at * 2] += s * panL_;
        out_.samples[at * 2 + 1] += s * panR_;
      } else {
        out_.samples[at] += s;
      }
    }
    return i_ < frames_;
  }

 private:
  const Voice& v_;
  Pcm& out_;
  std::size_t offset_;
  float gain_;
  bool wrap_;
  NoiseSource source_;
  Biquad filter_;
  std::size_t total_ = 0, frames_ = 0, i_ = 0;
  int ch_ = 1;
  float panL_ = 1.0f, panR_ = 1.0f;
  bool noise_ = false, filtered_ = false;
  float phase_ = 0.0f, phase2_ = 0.0f, modPhase_ = 0.0f;
  float detuneRatio_ = 1.0f;
  std::size_t attackEnd_ = 0, releaseAt_ = 0, glideEnd_ = 0;
  float decayFactor_ = 1.0f;
  float decaying_ = 1.0f;  // e^(-t/decay) since the attack ended
  float held_ = 0.0f;      // the level before the release
  float releaseLevel_ = -1.0f;
  float glideFactor_ = 1.0f;
  float freq_ = 0.0f;
  float fmFactor_ = 1.0f;
  float index_ = 0.0f;
};

}  // namespace

// Renders in one go: a slice of the largest size covers the voice, so the first Step already
// returns false.
void RenderVoice(const Voice& v, Pcm& out, std::size_t offset, float gain, bool wrap) {
  VoiceRender render(v, out, offset, gain, wrap);
  while (render.Step(std::numeric_limits<std::size_t>::max())) {
  }
}

namespace {

// A render as a list of stages run in turn, each a slice at a time: a stage returns true while
// it has more to do. The whole render runs the same stages to their end, so the whole and the
// sliced render make the same samples.
class Stages {
 public:
  // Stages run in the order they are added, and later ones count on what earlier ones left in the
  // buffer.
  void Add(std::function<bool()> stage) { stages_.push_back(std::move(stage)); }
  // Runs the current stage's next slice; false once every stage is done.
  bool Step() {
    if (next_ >= stages_.size()) return false;
    // The index moves on only when the stage reports its end, so a stage with work left is called
    // again at the next Step.
    if (stages_[next_]()) return true;
    stages_[next_] = nullptr;  // what it held is not needed again
    ++next_;
    return next_ < stages_.size();
  }

 private:
  std::vector<std::function<bool()>> stages_;
  std::size_t next_ = 0;
};

// A voice into `out` from `offset`, a slice a step.
void AddVoice(Stages& stages, Voice v, Pcm& out, std::size_t offset, float gain, bool wrap) {
  // The VoiceRender is made at the stage's first run, not here, because an earlier stage has yet
  // to size `out`. The Voice sits behind a shared pointer so that its address holds when the
  // std::function is moved or copied; the render keeps a reference to it.
  auto render = std::make_shared<std::optional<VoiceRender>>();
  auto voice = std::make_shared<Voice>(std::move(v));
  stages.Add([render, voice, &out, offset, gain, wrap] {
    if (!*render) render->emplace(*voice, out, offset, gain, wrap);
    return (*render)->Step(kSliceFrames);
  });
}

void AddReverb(Stages& stages, Pcm& pcm, Reverb r, bool wrap) {
  // Made late for the same reason as in AddVoice: ReverbRender's constructor reads the frame count
  // and sizes its wet buffer from it.
  auto render = std::make_shared<std::optional<ReverbRender>>();
  stages.Add([render, &pcm, r, wrap] {
    if (!*render) render->emplace(pcm, r, wrap);
    return (*render)->Step(kSliceFrames);
  });
}

// `recipe` and `pcm` outlive the stages.
void AddSound(Stages& stages, const SoundRecipe& recipe, int channels, Pcm& pcm) {
  stages.Add([&recipe, channels, &pcm] {
    float end = 0.0f;
    // The buffer lasts to the end of the latest voice, not the last one listed, plus the tail that
    // leaves room for the reverb.
    for (const Voice& v : recipe.voices) end = std::max(end, v.End());
    pcm.channels = channels;
    pcm.samples.assign(static_cast<std::size_t>(std::ceil((end + recipe.tail) * kRate)) * channels, 0.0f);
    return false;
  });
  for (const Voice& v : recipe.voices) AddVoice(stages, v, pcm, static_cast<std::size_t>(v.start * kRate), 1.0f, false);
  AddReverb(stages, pcm, recipe.reverb, false);
  stages.Add([&recipe, &pcm] {
    // The fades come before the scaling: if the loudest sample lies in one of them, the peak is
    // still met exactly.
    SoftEnds(pcm);
    Normalise(pcm, recipe.peak);
    return false;
  });
}

// Makes one voice for each pitch of each note. The loop's length is fixed by tempo and beats, 16
// beats at 120 being 8 s, and whatever rings past its end wraps into its start. It has no
// SoftEnds, which would leave a dip at the seam.
void AddMusic(Stages& stages, const MusicRecipe& m, Pcm& pcm) {
  const float beatSeconds = 60.0f / m.tempo;
  stages.Add([&m, &pcm, beatSeconds] {
    pcm.channels = 2;
    pcm.samples.assign(static_cast<std::size_t>(std::lround(m.beats * beatSeconds * kRate)) * 2, 0.0f);
    return false;
  });
  for (const Track& track : m.tracks) {
    for (const Note& note : track.notes) {
      for (std::size_t k = 0; k < note.freqs.size(); ++k) {
        Voice v = track.instrument;
        v.freq = note.freqs[k];
        // Keeps the instrument's interval: one that slides from 440 to 880 slides from 220 to 440
        // on a note of 220 Hz.
        if (v.freqTo > 0.0f) v.freqTo *= note.freqs[k] / track.instrument.freq;
        v.length = note.beats * beatSeconds;
        v.pan = track.pan;
        // Each pitch and beat gets its own seed, so noisy instruments do not repeat the same
        // burst, yet the music is the same at each render.
        v.seed = track.instrument.seed + static_cast<std::uint32_t>(k * 7919 + note.beat * 31);
        // Strum delays the pitches of a chord one after another: at 0.02 s the third starts 0.04 s
        // late.
        const float start = note.beat * beatSeconds + track.strum * static_cast<float>(k);
        AddVoice(stages, std::move(v), pcm, static_cast<std::size_t>(start * kRate), track.gain * note.velocity, true);
      }
    }
  }
  AddReverb(stages, pcm, m.reverb, true);
  stages.Add([&m, &pcm] {
    Normalise(pcm, m.peak);
    return false;
  });
}

// What an ambience's stages keep between them: the bed being rendered, the scattered sounds
// (drawn up front in the order the random draws always came), the one being rendered.
struct AmbienceWork {
  std::size_t loop = 0, fade = 0;
  Pcm bed;
  struct Scattered {
    SoundRecipe sound;
    std::size_t at = 0;
  };
  std::vector<Scattered> scattered;
  // Shared by the scattered sounds in turn; the first stage of each sound sizes and clears it
  // anew.
  Pcm one;
};

// Layers the beds, then the scattered sounds, then reverb and level, all in stereo. The random
// draws are made here, while the list is built, not when the stages run.
void AddAmbience(Stages& stages, const AmbienceRecipe& a, Pcm& pcm) {
  auto work = std::make_shared<AmbienceWork>();
  work->loop = static_cast<std::size_t>(std::lround(a.length * kRate));
  // One second, or a quarter of a loop shorter than 4 s: a 2 s loop folds half a second.
  work->fade = std::min<std::size_t>(work->loop / 4, kSampleRate);
  stages.Add([work, &pcm] {
    pcm.channels = 2;
    pcm.samples.assign(work->loop * 2, 0.0f);
    return false;
  });
  for (const Bed& bed : a.beds) {
    // One loop and a second's more, then the extra folded over the start with an equal-power
    // crossfade: the noise has no seam. Swells are rounded to whole cycles of the loop.
    Voice v = bed.voice;
    v.start = 0.0f;
    v.length = static_cast<float>(work->loop + work->fade) / kRate;
    // With no attack, decay or release the bed holds one level throughout; an envelope would be
    // heard again at each turn of the loop.
    v.release = 0.0f;
    v.attack = 0.0f;
    v.decay = 0.0f;
    // A swell has to end where it began. At 0.13 Hz a 20 s loop holds 2.6 cycles, rounded to 3 and
    // so 0.15 Hz; the slowest allowed is one cycle a loop.
    if (v.tremoloRate > 0.0f) v.tremoloRate = std::max(1.0f, std::round(v.tremoloRate * a.length)) / a.length;
    // Allocated in a stage and released after the fold, so that one bed's long buffer exists at a
    // time.
    stages.Add([work] {
      work->bed.channels = 2;
      work->bed.samples.assign((work->loop + work->fade) * 2, 0.0f);
      return false;
    });
    AddVoice(stages, std::move(v), work->bed, 0, 1.0f, false);
    stages.Add([work, &pcm] {
      const std::size_t loop = work->loop, fade = work->fade;
      const Pcm& long_ = work->bed;
      for (std::size_t i = 0; i < loop; ++i) {
        for (int c = 0; c < 2; ++c) {
          float s = long_.samples[i * 2 + c];
          if (i < fade) {
            const float k = static_cast<float>(i) / static_cast<float>(fade);
            // At i = 0 the sample comes wholly from the extra part, which directly follows the
            // loop's last sample, so the seam is continuous. The squares of the two weights add up
            // to 1, which keeps the power of unrelated noise steady: halfway both are about 0.71.
            s = s * std::sqrt(k) + long_.samples[(loop + i) * 2 + c] * std::sqrt(1.0f - k);
          }
          pcm.samples[i * 2 + c] += s;
        }
      }
      work->bed = Pcm{};
      return false;
    });
  }
  // The result depends on the order of the draws: one more, one fewer or two swapped changes every
  // sound placed after it.
  std::mt19937 random(a.seed);
  auto uniform = [&random](float from, float to) {
    return from + (to - from) * std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
  };
  for (const Scatter& s : a.scatters) {
    float t = uniform(0.0f, s.everyMax);
    // Ends because each step adds at least everyMin, which the parser keeps at 0.01 s or more.
    while (t < a.length) {
      SoundRecipe sound = s.sound;
      const float pitch = uniform(s.pitchMin, s.pitchMax);
      const float pan = uniform(s.panMin, s.panMax);
      for (Voice& v : sound.voices) {
        v = Pitched(v, pitch);
        v.pan = std::clamp(v.pan + pan, -1.0f, 1.0f);
      }
      // The drawn gain becomes the sound's peak, so it sets how loud the sound ends up whatever
      // its own recipe asked for.
      sound.peak = uniform(s.gainMin, s.gainMax);
      work->scattered.push_back({std::move(sound), static_cast<std::size_t>(t * kRate)});
      t += uniform(s.everyMin, s.everyMax);
    }
  }
  // The stages keep references to these elements, so the list must be complete by now: another
  // push_back could move them.
  for (const AmbienceWork::Scattered& one : work->scattered) {
    AddSound(stages, one.sound, 2, work->one);
    // This stage also holds `work`, and so keeps the buffer and recipe alive for AddSound's stages
    // before it, which have plain references.
    stages.Add([work, &one, &pcm] {
      for (std::size_t i = 0; i < work->one.samples.size(); ++i)
        pcm.samples[(one.at * 2 + i) % pcm.samples.size()] += work->one.samples[i];
      return false;
    });
  }
  AddReverb(stages, pcm, a.reverb, true);
  stages.Add([&a, &pcm] {
    Normalise(pcm, a.peak);
    return false;
  });
}

}  // namespace

// The whole render is the sliced one run to its end.
Pcm RenderSound(const SoundRecipe& recipe, int channels) { return SliceSound(recipe, channels).Take(); }
Pcm RenderMusic(const MusicRecipe& m) { return SliceMusic(m).Take(); }
Pcm RenderAmbience(const AmbienceRecipe& a) { return SliceAmbience(a).Take(); }

// What a sliced render keeps: its recipe and result, which the stages refer to.
struct SlicedRender::State {
  SoundRecipe sound;
  MusicRecipe music;
  AmbienceRecipe ambience;
  Pcm pcm;
  Stages stages;
};

// Moving the handle moves the pointer and not the State, so the stages' references into it stay
// valid.
SlicedRender::SlicedRender(std::unique_ptr<State> state) : state_(std::move(state)) {}
SlicedRender::SlicedRender(SlicedRender&&) noexcept = default;
SlicedRender& SlicedRender::operator=(SlicedRender&&) noexcept = default;
SlicedRender::~SlicedRender() = default;

// False for a render that has been moved from or taken, as well as for a finished one.
bool SlicedRender::Step() { return state_ && state_->stages.Step(); }

// Runs whatever is left, so it may be called at any point of the render. It gives up the state and
// therefore works once per render.
Pcm SlicedRender::Take() {
  while (Step()) {
  }
  Pcm out = std::move(state_->pcm);
  state_.reset();
  return out;
}

SlicedRender SliceSound(SoundRecipe recipe, int channels) {
  auto state = std::make_unique<SlicedRender::State>();
  // The recipe has to be in the State before the stages are built, as they refer to that copy and
  // not to the parameter.
  state->sound = std::move(recipe);
  AddSound(state->stages, state->sound, channels, state->pcm);
  return SlicedRender(std::move(state));
}

SlicedRender SliceMusic(MusicRecipe recipe) {
  auto state = std::make_unique<SlicedRender::State>();
  state->music = std::move(recipe);
  AddMusic(state->stages, state->music, state->pcm);
  return SlicedRender(std::move(state));
}

SlicedRender SliceAmbience(AmbienceRecipe recipe) {
  auto state = std::make_unique<SlicedRender::State>();
  state->ambience = std::move(recipe);
  AddAmbience(state->stages, state->ambience, state->pcm);
  return SlicedRender(std::move(state));
}

Voice ParseVoice(const nlohmann::json& j, const std::string& where, const Voice* base) {
  // Fields that the JSON leaves out keep the values of `base`, or the Voice defaults without one.
  Voice v = base ? *base : Voice{};
  EachKey(j, where,
          {"wave", "freq", "to", "glide", "attack", "decay", "sustain", "length", "release", "gain", "pan", "start",
           "fm", "vibrato", "tremolo", "detune", "filter", "seed", "notes", "step"},
          [&](const std::string& key, const nlohmann::json& value) {
            if (key == "wave") v.wave = ParseWave(value, where);
            else if (key == "freq") v.freq = Frequency(value, where, "freq");
            else if (key == "to") v.freqTo = Frequency(value, where, "to");
            else if (key == "glide") v.glide = Number(value, where, "glide", 0.0f, 60.0f);
            else if (key == "attack") v.attack = Number(value, where, "attack", 0.0f, 60.0f);
            else if (key == "decay") v.decay = Number(value, where, "decay", 0.0f, 60.0f);
            else if (key == "sustain") v.sustain = Number(value, where, "sustain", 0.0f, 1.0f);
            else if (key == "length") v.length = Number(value, where, "length", 0.0f, 600.0f);
            else if (key == "release") v.release = Number(value, where, "release", 0.0f, 60.0f);
            else if (key == "gain") v.gain = Number(value, where, "gain", 0.0f, 4.0f);
            else if (key == "pan") v.pan = Number(value, where, "pan", -1.0f, 1.0f);
            else if (key == "start") v.start = Number(value, where, "start", 0.0f, 600.0f);
            else if (key == "detune") v.detune = Number(value, where, "detune", -100.0f, 100.0f);
            else if (key == "seed") v.seed = Whole(value, where, "seed", 1e9);
            else if (key == "filter") v.filter = ParseFilter(value, where);
            else if (key == "fm") {
              EachKey(value, where + ": fm", {"ratio", "index", "decay"}, [&](const std::string& k, const nlohmann::json& x) {
                if (k == "ratio") v.fmRatio = Number(x, where + ": fm", "ratio", 0.01f, 32.0f);
                if (k == "index") v.fmIndex = Number(x, where + ": fm", "index", 0.0f, 50.0f);
                if (k == "decay") v.fmDecay = Number(x, where + ": fm", "decay", 0.0f, 60.0f);
              });
            } else if (key == "vibrato" || key == "tremolo") {
              // Rate and depth start at 0, so an object giving just one of them clears the other,
              // even over a `base` that had it.
              float rate = 0, depth = 0;
              const std::string at = where + ": " + key;
              EachKey(value, at, {"rate", "depth"}, [&](const std::string& k, const nlohmann::json& x) {
                if (k == "rate") rate = Number(x, at, "rate", 0.0f, 100.0f);
                if (k == "depth") depth = Number(x, at, "depth", 0.0f, 1.0f);
              });
              (key == "vibrato" ? v.vibratoRate : v.tremoloRate) = rate;
              (key == "vibrato" ? v.vibratoDepth : v.tremoloDepth) = depth;
            }
            // "notes" and "step" are expanded by ParseSound.
          });
  // A slide without a glide time takes the whole length. It is settled here because `length` may
  // be read after `to`.
  if (v.freqTo > 0.0f && v.glide <= 0.0f) v.glide = v.length;
  return v;
}

// Expands arpeggios into plain voices, so the renderer sees no notes. Counts are checked before
// the copies are made, times for each voice, and length with tail and total work once all are
// known.
SoundRecipe ParseSound(const nlohmann::json& j, const std::string& where) {
  SoundRecipe r;
  EachKey(j, where, {"voices", "peak", "reverb", "tail"}, [&](const std::string& key, const nlohmann::json& value) {
    if (key == "peak") r.peak = Number(value, where, "peak", 0.0f, 1.0f);
    else if (key == "tail") r.tail = Number(value, where, "tail", 0.0f, 10.0f);
    else if (key == "reverb") r.reverb = ParseReverb(value, where);
  });
  const auto voices = j.find("voices");
  if (voices == j.end() || !voices->is_array() || voices->empty()) Fail(where, "`voices`: expected a list of voices");
  if (voices->size() > limits::kVoicesPerSound)
    TooMany(where, "voices", voices->size(), "voices", "a sound has", limits::kVoicesPerSound);
  const std::string tooLong = "; a sound lasts at most " + Figure(limits::kSoundSeconds) + " s";
  for (std::size_t i = 0; i < voices->size(); ++i) {
    const std::string at = where + ": voices[" + std::to_string(i) + "]";
    const nlohmann::json& vj = (*voices)[i];
    const Voice v = ParseVoice(vj, at);
    if (!vj.contains("notes")) {
      if (v.End() > limits::kSoundSeconds)
        Fail(at, "ends at " + Figure(v.End()) + " s (`start` + `length` + `release`)" + tooLong);
      r.voices.push_back(v);
      continue;
    }
    // An arpeggio: the same voice on each note, `step` seconds apart.
    const nlohmann::json& notes = vj["notes"];
    if (!notes.is_array() || notes.empty()) Fail(at, "`notes`: expected a list of notes");
    if (notes.size() > limits::kNotesPerVoice)
      TooMany(at, "notes", notes.size(), "notes", "a voice plays", limits::kNotesPerVoice);
    if (r.voices.size() + notes.size() > limits::kVoicesPerSound)
      TooMany(at, "notes", r.voices.size() + notes.size(), "voices with the notes before them (each note is one)",
              "a sound has", limits::kVoicesPerSound);
    const float step = vj.contains("step") ? Number(vj["step"], at, "step", 0.0f, 10.0f) : 0.1f;
    for (std::size_t n = 0; n < notes.size(); ++n) {
      Voice copy = v;
      const float f = Frequency(notes[n], at, "notes");
      // Scales the slide's target before freq is replaced, as it needs the old value: 440 to 880
      // on a note of 220 becomes 220 to 440.
      if (copy.freqTo > 0.0f) copy.freqTo *= f / copy.freq;
      copy.freq = f;
      // With start 0.5 and step 0.1 the third note starts at 0.7 s.
      copy.start = v.start + step * static_cast<float>(n);
      copy.seed = v.seed + static_cast<std::uint32_t>(n);
      if (copy.End() > limits::kSoundSeconds)
        Fail(at, "`notes`: note " + std::to_string(n) + " ends at " + Figure(copy.End()) + " s (`start` + " +
                     std::to_string(n) + " x `step` + `length` + `release`)" + tooLong);
      r.voices.push_back(copy);
    }
  }
  float end = 0.0f;
  for (const Voice& v : r.voices) end = std::max(end, v.End());
  if (end + r.tail > limits::kSoundSeconds)
    Fail(where, "`tail`: the sound lasts " + Figure(end + r.tail) + " s with it" + tooLong);
  if (const double work = CostOf(r).work; work > limits::kSoundWork)
    Fail(where, "`voices`: " + Figure(work) + " s of voices to render; a sound renders at most " +
                    Figure(limits::kSoundWork) + " s");
  return r;
}

// Reads the plain settings and instruments in one go and the tracks after them, since a track
// needs its instrument, the tempo and the loop's length.
MusicRecipe ParseMusic(const nlohmann::json& j, const std::string& where) {
  MusicRecipe m;
  std::map<std::string, Voice> instruments;
  EachKey(j, where, {"tempo", "beats", "peak", "reverb", "instruments", "tracks"},
          [&](const std::string& key, const nlohmann::json& value) {
            if (key == "tempo") m.tempo = Number(value, where, "tempo", 20.0f, 300.0f);
            else if (key == "beats") m.beats = Number(value, where, "beats", 1.0f, 1024.0f);
            else if (key == "peak") m.peak = Number(value, where, "peak", 0.0f, 1.0f);
            else if (key == "reverb") m.reverb = ParseReverb(value, where);
            else if (key == "instruments") {
              if (!value.is_object()) Fail(where, "`instruments`: expected an object of voices by name");
              for (auto it = value.begin(); it != value.end(); ++it)
                instruments[it.key()] = ParseVoice(it.value(), where + ": instruments." + it.key());
            }
          });
  const float beatSeconds = 60.0f / m.tempo;
  if (const double loop = static_cast<double>(m.beats * beatSeconds); loop > limits::kMusicSeconds)
    Fail(where, "`beats`: " + Figure(m.beats) + " beats at `tempo` " + Figure(m.tempo) + " last " + Figure(loop) +
                    " s; the loop lasts at most " + Figure(limits::kMusicSeconds) + " s");
  const auto tracks = j.find("tracks");
  if (tracks == j.end() || !tracks->is_array()) Fail(where, "`tracks`: expected a list of tracks");
  if (tracks->size() > limits::kTracks) TooMany(where, "tracks", tracks->size(), "tracks", "the music has", limits::kTracks);
  // What the reverb's passes take, then each pitch's voice, counted as the tracks are read.
  double work = CostOf(m).work;
  // Runs on across all tracks, as the limit is for the whole music and not for one track.
  std::size_t pitchCount = 0;
  for (std::size_t t = 0; t < tracks->size(); ++t) {
    const nlohmann::json& tj = (*tracks)[t];
    // Named by its instrument too, which says more than its place in the list.
    const auto named = tj.is_object() ? tj.find("instrument") : tj.end();
    const std::string at = where + ": tracks[" + std::to_string(t) + "]" +
                           (named != tj.end() && named->is_string() ? " (" + named->get<std::string>() + ")" : "");
    Track track;
    std::string name;
    EachKey(tj, at, {"instrument", "gain", "pan", "strum", "notes"}, [&](const std::string& key, const nlohmann::json& value) {
      if (key == "instrument") name = value.is_string() ? value.get<std::string>() : std::string();
      else if (key == "gain") track.gain = Number(value, at, "gain", 0.0f, 4.0f);
      else if (key == "pan") track.pan = Number(value, at, "pan", -1.0f, 1.0f);
      else if (key == "strum") track.strum = Number(value, at, "strum", 0.0f, 1.0f);
    });
    const auto inst = instruments.find(name);
    if (inst == instruments.end()) Fail(at, "`instrument`: no instrument \"" + name + "\" in `instruments`");
    track.instrument = inst->second;
    const auto notes = tj.find("notes");
    if (notes == tj.end() || !notes->is_array()) Fail(at, "`notes`: expected a list of [pitches, beat, beats, velocity]");
    for (std::size_t n = 0; n < notes->size(); ++n) {
      const std::string nat = at + ": notes[" + std::to_string(n) + "]";
      const nlohmann::json& nj = (*notes)[n];
      if (!nj.is_array() || nj.size() < 3 || nj.size() > 4 || !nj[0].is_string())
        Fail(nat, "expected [\"C4 E4 G4\", beat, beats] or [pitches, beat, beats, velocity]");
      Note note;
      const std::string pitches = nj[0].get<std::string>();
      std::size_t from = 0;
      while (from < pitches.size()) {
        std::size_t to = pitches.find(' ', from);
        if (to == std::string::npos) to = pitches.size();
        // Two spaces in a row, or one at either end, give an empty piece that is skipped: "C4  E4"
        // is two pitches.
        if (to > from) {
          if (++pitchCount > limits::kMusicPitches)
            Fail(nat, "more than " + std::to_string(limits::kMusicPitches) +
                          " pitches in the notes of the tracks up to here; the music plays at most " +
                          std::to_string(limits::kMusicPitches));
          note.freqs.push_back(Frequency(pitches.substr(from, to - from), nat, "pitch"));
        }
        from = to + 1;
      }
      if (note.freqs.empty()) Fail(nat, "no pitch");
      // A note may start exactly at the loop's end; its voice then wraps and sounds at the start.
      note.beat = Number(nj[1], nat, "beat", 0.0f, m.beats);
      note.beats = Number(nj[2], nat, "beats", 0.01f, 1024.0f);
      if (nj.size() == 4) note.velocity = Number(nj[3], nat, "velocity", 0.0f, 4.0f);
      // The same sum as CostOf makes for the music's voices, kept up note by note so that the
      // message can name the one that went too far. Three pitches of 2 beats at tempo 120 with a
      // release of 0.5 s add 3 * 1.5 = 4.5 s.
      work += static_cast<double>(note.freqs.size()) *
              static_cast<double>(note.beats * beatSeconds + track.instrument.release);
      if (work > limits::kMusicWork)
        Fail(nat, "`beats`: the notes up to here take " + Figure(work) + " s of voices to render; the music renders at most " +
                      Figure(limits::kMusicWork) + " s");
      track.notes.push_back(note);
    }
    m.tracks.push_back(std::move(track));
  }
  return m;
}

AmbienceRecipe ParseAmbience(const nlohmann::json& j, const std::string& where,
                             const std::map<std::string, SoundRecipe>& sounds) {
  AmbienceRecipe a;
  EachKey(j, where, {"length", "seed", "peak", "reverb", "beds", "scatter"}, [&](const std::string& key, const nlohmann::json& value) {
    if (key == "length") a.length = Number(value, where, "length", 1.0f, 120.0f);
    else if (key == "seed") a.seed = Whole(value, where, "seed", 1e9);
    else if (key == "peak") a.peak = Number(value, where, "peak", 0.0f, 1.0f);
    else if (key == "reverb") a.reverb = ParseReverb(value, where);
  });
  if (const auto beds = j.find("beds"); beds != j.end()) {
    if (!beds->is_array()) Fail(where, "`beds`: expected a list of voices");
    if (beds->size() > limits::kBeds) TooMany(where, "beds", beds->size(), "beds", "an ambience has", limits::kBeds);
    for (std::size_t i = 0; i < beds->size(); ++i)
      a.beds.push_back({ParseVoice((*beds)[i], where + ": beds[" + std::to_string(i) + "]")});
  }
  if (const auto scatter = j.find("scatter"); scatter != j.end()) {
    if (!scatter->is_array()) Fail(where, "`scatter`: expected a list");
    if (scatter->size() > limits::kScatters)
      TooMany(where, "scatter", scatter->size(), "scatters", "an ambience has", limits::kScatters);
    double scattered = 0.0;
    for (std::size_t i = 0; i < scatter->size(); ++i) {
      const std::string at = where + ": scatter[" + std::to_string(i) + "]";
      const nlohmann::json& sj = (*scatter)[i];
      Scatter s;
      bool haveSound = false;
      EachKey(sj, at, {"sound", "every", "gain", "pitch", "pan"}, [&](const std::string& key, const nlohmann::json& value) {
        if (key == "sound") {
          if (value.is_string()) {
            const auto found = sounds.find(value.get<std::string>());
            if (found == sounds.end()) Fail(at, "`sound`: no sound \"" + value.get<std::string>() + "\" in the sounds");
            // A copy, so the ambience can be rendered without the map of sounds.
            s.sound = found->second;
          } else {
            s.sound = ParseSound(value, at + ": sound");
          }
          haveSound = true;
        } else if (key == "every") {
          Range(value, at, "every", 0.01f, 120.0f, s.everyMin, s.everyMax);
        } else if (key == "gain") {
          Range(value, at, "gain", 0.0f, 1.0f, s.gainMin, s.gainMax);
        } else if (key == "pitch") {
          Range(value, at, "pitch", 0.1f, 8.0f, s.pitchMin, s.pitchMax);
        } else if (key == "pan") {
          Range(value, at, "pan", -1.0f, 1.0f, s.panMin, s.panMax);
        }
      });
      if (!haveSound) Fail(at, "`sound` is missing");
      // Adds the worst case of each scatter before anything is placed, so a tiny `every` over a
      // long loop is refused here and not found out while rendering.
      scattered += Scattered(s, a.length);
      if (scattered > static_cast<double>(limits::kScattered))
        Fail(at, "`every`: " + Figure(s.everyMin) + " s apart over the loop's " + Figure(a.length) +
                     " s, the scatters up to here place up to " + Figure(scattered) + " sounds; an ambience places at most " +
                     std::to_string(limits::kScattered));
      a.scatters.push_back(std::move(s));
      if (const double work = CostOf(a).work; work > limits::kAmbienceWork)
        Fail(at, "`sound`: the scatters up to here take " + Figure(work) + " s of voices to render; an ambience renders at most " +
                     Figure(limits::kAmbienceWork) + " s");
    }
  }
  if (a.beds.empty() && a.scatters.empty()) Fail(where, "no `beds` and no `scatter`: the ambience would be silent");
  return a;
}

// Gives the size in channel seconds and the work in seconds of rendering. A mono sound of one
// voice of 1 s, with no tail, has size 1 and work 1 + 3 = 4. The reverb's pass is counted even
// when its mix is 0.
RenderCost CostOf(const SoundRecipe& r, int channels) {
  double end = 0.0, voices = 0.0;
  for (const Voice& v : r.voices) {
    end = std::max(end, static_cast<double>(v.End()));
    voices += static_cast<double>(v.length + v.release);
  }
  const double size = (end + static_cast<double>(r.tail)) * channels;
  // The voices, then the reverb's, the soft ends' and the normalising passes over the result.
  return {size, voices + 3.0 * size};
}

RenderCost CostOf(const MusicRecipe& m) {
  const double beatSeconds = 60.0 / static_cast<double>(m.tempo);
  const double size = static_cast<double>(m.beats) * beatSeconds * 2.0;
  double voices = 0.0;
  for (const Track& t : m.tracks) {
    for (const Note& n : t.notes)
      voices += static_cast<double>(n.freqs.size()) * (static_cast<double>(n.beats) * beatSeconds + t.instrument.release);
  }
  // The reverb runs through the loop twice (its tail wraps into the start), then the normalising.
  return {size, voices + 3.0 * size};
}

// The scattered sounds are costed in stereo, as AddAmbience renders them. One bed over 10 s takes
// 10 + 1 + 20 for itself and 60 for the closing passes, 91 in all.
RenderCost CostOf(const AmbienceRecipe& a) {
  const double loop = static_cast<double>(a.length);
  const double size = loop * 2.0;
  // Each bed's voice runs a loop and up to a second more, folded over the start.
  double work = static_cast<double>(a.beds.size()) * (loop + 1.0 + size);
  for (const Scatter& s : a.scatters) work += Scattered(s, a.length) * CostOf(s.sound, 2).work;
  return {size, work + 3.0 * size};
}

// `from` and `to` count frames, not samples, and `to` is cut to the end. An empty range gives 0,
// which Normalise takes as silence.
float Peak(const Pcm& pcm, std::size_t from, std::size_t to) {
  const std::size_t ch = static_cast<std::size_t>(pcm.channels);
  to = std::min(to, pcm.frames());
  float peak = 0.0f;
  for (std::size_t i = from * ch; i < to * ch; ++i) peak = std::max(peak, std::fabs(pcm.samples[i]));
  return peak;
}

// Averages over the samples of all channels together. The sum is a double because many small
// squares added to a large float would be lost; an empty range returns 0 before it could divide by
// zero.
float Rms(const Pcm& pcm, std::size_t from, std::size_t to) {
  const std::size_t ch = static_cast<std::size_t>(pcm.channels);
  to = std::min(to, pcm.frames());
  if (to <= from) return 0.0f;
  double sum = 0.0;
  for (std::size_t i = from * ch; i < to * ch; ++i) sum += static_cast<double>(pcm.samples[i]) * pcm.samples[i];
  return static_cast<float>(std::sqrt(sum / static_cast<double>((to - from) * ch)));
}

// Writes 16-bit PCM. The integers go out in the machine's byte order, and WAV expects
// little-endian.
bool WriteWav(const Pcm& pcm, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
  out.write("RIFF", 4);
  // What follows this field: 4 bytes of "WAVE", 8 + 16 for the format chunk and 8 for the data
  // chunk's header make 36, then the samples.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(pcm.channels));
  u32(kSampleRate);
  u32(static_cast<std::uint32_t>(kSampleRate * pcm.channels * 2));
  u16(static_cast<std::uint16_t>(pcm.channels * 2));
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (float s : pcm.samples) {
    // Clamped first, since a value outside 16 bits would wrap round to the other sign. 1 becomes
    // 32767 and -1 becomes -32767.
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    u16(static_cast<std::uint16_t>(v));
  }
  // A failed write leaves the stream failed, so one test at the end covers the writes before it.
  return static_cast<bool>(out);
}

}  // namespace audio
