// OpenAL device, buffers and sources.
#include "audio/openal_output.h"

#include <AL/al.h>   // sources and buffers
#include <AL/alc.h>  // the device and context
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>  // OpenAL Soft's device clock
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>  // ALSA, reached in the copy OpenAL Soft loads
#endif

namespace audio {

namespace {

// Plays the game's sounds on an OpenAL device. Open uploads the whole bank into buffers and
// creates a fixed set of sources: a pool that PlayEffect draws on through FreeSource, and one
// looping source for each slot of SetLoop. Later calls reuse these, attaching other buffers and
// changing gains. SetPaused notes which sources it held so that the same ones go on afterwards.
// The calls act on the context that Open made current.
constexpr std::size_t kEffectSources = 24;
constexpr std::size_t kPlayedKept = 4096;
// Footsteps and emojis fade with distance from the camera, but never to nothing.
constexpr float kReferenceDistance = 4.0f;
// Under the clamped inverse model the gain is 4 / distance between these limits: 1 up to 4 units,
// 0.5 at 8, and 0.1 from 40 on.
constexpr float kMaxDistance = 40.0f;

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

unsigned Upload(const Pcm& pcm) {
  std::vector<std::int16_t> data(pcm.samples.size());
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::int16_t>(std::lround(std::clamp(pcm.samples[i], -1.0f, 1.0f) * 32767.0f));
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  // OpenAL copies the samples, so the temporary vector may go afterwards. Mono buffers are the
  // ones it places in space, so a positional effect needs mono samples.
  alBufferData(buffer, pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, data.data(),
               static_cast<ALsizei>(data.size() * sizeof(std::int16_t)), kSampleRate);
  return buffer;
}

// The world is left-handed (+z forward); OpenAL is right-handed (-z forward).
void ToAl(const engine::Vec3& v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

#if !defined(__EMSCRIPTEN__)
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// Whether the libraries' own lines were kept back: the warning then says how to see them.
bool g_librariesQuiet = false;

}  // namespace

void QuietAudioLibraries() {
#if !defined(__EMSCRIPTEN__)
  // Read once, when OpenAL Soft starts (at the first call into it).
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  // OpenAL Soft opens ALSA with dlopen, so the game does not link it; loaded here first, it is
  // the same library, and its error handler is the one OpenAL Soft's calls report to. Kept
  // loaded for the run: the handler lives in it.
  if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&IgnoreAlsaError);
  }
  g_librariesQuiet = true;
#endif
}

std::unique_ptr<OpenAlOutput> OpenAlOutput::Open(const SoundBank& bank, std::string& error) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    error = g_librariesQuiet ? "no audio device; playing silently (--verbose says why)" : "no audio device; playing silently";
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    error = "the audio device gives no context; playing silently";
    return nullptr;
  }
  std::unique_ptr<OpenAlOutput> out(new OpenAlOutput());
  out->bank_ = &bank;
  out->device_ = device;
  out->context_ = context;
  if (const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER)) out->deviceName_ = name;
#ifdef ALC_SOFT_device_clock
  out->hasClock_ = alcIsExtensionPresent(device, "ALC_SOFT_device_clock") == ALC_TRUE;
#endif
  out->openedAt_ = SteadyNs();

  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  for (const auto& [name, pcm] : bank.effects) out->buffers_[name] = Upload(pcm);
  out->buffers_["music"] = Upload(bank.music);
  for (const auto& [name, pcm] : bank.ambience) out->buffers_["ambience:" + name] = Upload(pcm);

  out->effects_.resize(kEffectSources);
  for (Effect& e : out->effects_) {
    alGenSources(1, &e.source);
    alSourcef(e.source, AL_REFERENCE_DISTANCE, kReferenceDistance);
    alSourcef(e.source, AL_MAX_DISTANCE, kMaxDistance);
  }
  for (unsigned& loop : out->loops_) {
    alGenSources(1, &loop);
    alSourcei(loop, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(loop, AL_LOOPING, AL_TRUE);
  }
  if (alGetError() != AL_NO_ERROR) {
    error = "OpenAL refused the buffers or sources; playing silently";
    return nullptr;
  }
  return out;
}

OpenAlOutput::~OpenAlOutput() {
  if (!context_) return;
  for (Effect& e : effects_) {
    alSourceStop(e.source);
    alDeleteSources(1, &e.source);
  }
  for (unsigned& loop : loops_) {
    alSourceStop(loop);
    alDeleteSources(1, &loop);
  }
  // A buffer still attached to a source cannot be deleted, so the sources go first.
  for (auto& [name, buffer] : buffers_) alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
}

// The device clock and the fallback may count from different starting points, so use the
// difference between two results, not a single value.
double OpenAlOutput::DeviceSeconds() const {
#ifdef ALC_SOFT_device_clock
  if (hasClock_) {
    static const auto getInteger64 =
        reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(nullptr, "alcGetInteger64vSOFT"));
    if (getInteger64) {
      ALCint64SOFT ns = 0;
      getInteger64(static_cast<ALCdevice*>(device_), ALC_DEVICE_CLOCK_SOFT, 1, &ns);
      return static_cast<double>(ns) * 1e-9;
    }
  }
#endif
  return static_cast<double>(SteadyNs() - openedAt_) * 1e-9;
}

unsigned OpenAlOutput::FreeSource() {
  // A source that has finished, else the one that started longest ago.
  Effect* oldest = &effects_[0];
  for (Effect& e : effects_) {
    ALint state = AL_STOPPED;
    alGetSourcei(e.source, AL_SOURCE_STATE, &state);
    if (state == AL_INITIAL || state == AL_STOPPED) return static_cast<unsigned>(&e - effects_.data());
    if (e.started < oldest->started) oldest = &e;
  }
  // A playing source refuses a new buffer, so it has to stop before PlayEffect attaches one.
  alSourceStop(oldest->source);
  return static_cast<unsigned>(oldest - effects_.data());
}

void OpenAlOutput::PlayEffect(const Play& play) {
  const auto buffer = buffers_.find(play.sound);
  if (buffer == buffers_.end() || paused_) return;
  Effect& e = effects_[FreeSource()];
  e.gain = play.gain;
  e.started = ++plays_;
  const ALuint s = e.source;
  alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer->second));
  // The effect's own gain is kept apart from the group's so that SetEffectsGain can rescale it:
  // 0.5 at a group level of 0.8 sounds at 0.4, and at 0.2 once the group drops to 0.4.
  alSourcef(s, AL_GAIN, play.gain * effectsGain_);
  alSourcef(s, AL_PITCH, std::clamp(play.pitch, 0.25f, 4.0f));
  ALfloat at[3] = {0.0f, 0.0f, 0.0f};
  if (play.positional) ToAl(play.position, at);
  // Sources are reused, so both cases set each of these properties anew. Without a position the
  // source sits on the listener with no rolloff and keeps its full gain.
  alSourcei(s, AL_SOURCE_RELATIVE, play.positional ? AL_FALSE : AL_TRUE);
  alSourcef(s, AL_ROLLOFF_FACTOR, play.positional ? 1.0f : 0.0f);
  alSourcefv(s, AL_POSITION, at);
  alSourcePlay(s);
  // Once full, the list keeps the earliest plays and leaves out later ones.
  if (played_.size() < kPlayedKept) played_.push_back({play.sound, DeviceSeconds()});
}

void OpenAlOutput::SetEffectsGain(float gain) {
  effectsGain_ = gain;
  for (const Effect& e : effects_) alSourcef(e.source, AL_GAIN, e.gain * effectsGain_);
}

void OpenAlOutput::SetLoop(int slot, const std::string& name, float gain) {
  if (slot < 0 || slot > 2) return;
  const ALuint s = loops_[slot];
  // A repeated call with the same name, as during a fade, changes the gain alone and lets the loop
  // run on.
  if (name != loopNames_[slot]) {
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    // The name is kept even when no buffer matches, so an unknown loop is looked up once and then
    // stays silent.
    loopNames_[slot] = name;
    const auto buffer = buffers_.find(name == "music" ? name : "ambience:" + name);
    if (!name.empty() && buffer != buffers_.end()) {
      alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer->second));
      alSourcef(s, AL_GAIN, gain);
      if (paused_) {
        // SetPaused(false) starts this loop together with the held sources.
        pausedSources_.push_back(s);
      } else {
        alSourcePlay(s);
      }
    }
  }
  alSourcef(s, AL_GAIN, gain);
}

void OpenAlOutput::SetListener(const engine::Vec3& position, const engine::Vec3& forward, const engine::Vec3& up) {
  ALfloat p[3], orientation[6];
  ToAl(position, p);
  ToAl(forward, orientation);
  ToAl(up, orientation + 3);
  alListenerfv(AL_POSITION, p);
  alListenerfv(AL_ORIENTATION, orientation);
}

void OpenAlOutput::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    pausedSources_.clear();
    auto hold = [this](ALuint s) {
      ALint state = AL_STOPPED;
      alGetSourcei(s, AL_SOURCE_STATE, &state);
      // Only sounding sources are noted: alSourcePlay continues a paused source but would start a
      // finished one from the beginning.
      if (state == AL_PLAYING) {
        alSourcePause(s);
        pausedSources_.push_back(s);
      }
    };
    for (const Effect& e : effects_) hold(e.source);
    for (unsigned loop : loops_) hold(loop);
  } else {
    for (unsigned s : pausedSources_) alSourcePlay(s);
    pausedSources_.clear();
  }
}

void OpenAlOutput::Resume() {
  // A browser's audio context starts suspended and runs only once resumed inside a user
  // gesture's handler. OpenAL's way to resume a device is ALC_SOFT_pause_device (emscripten's
  // OpenAL resumes its Web Audio context there, and only a device it paused itself).
  auto* device = static_cast<ALCdevice*>(device_);
  // Without the extension, or either of its two calls below, this does nothing.
  if (!device || alcIsExtensionPresent(device, "ALC_SOFT_pause_device") != ALC_TRUE) return;
  using DeviceCall = void (*)(ALCdevice*);
  const auto pause = reinterpret_cast<DeviceCall>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
  const auto resume = reinterpret_cast<DeviceCall>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
  if (!pause || !resume) return;
  pause(device);
  resume(device);
}

}  // namespace audio
