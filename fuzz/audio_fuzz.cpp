// Fuzz target: the sound's recipes. The input takes the place of one file of a copy of
// content/audio/ (which one by its shape: `sounds`, `tracks`, `ambiences`, else the mix) and is
// read and checked as the game reads it; then a short slice of every sound of that file is
// rendered. A bad recipe must be refused with the reader's own line, never crash, hang or
// exhaust memory, and whatever renders must be finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "audio/sound_bank.h"
#include "audio/synth.h"
#include "engine/content.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles[] = {"sounds.json", "music.json", "ambience.json", "mix.json"};

// One copy of the content's audio/ per file the input may replace, so that each input changes
// one file and leaves the other three as shipped.
fs::path& Folder() {
  static fs::path folder;
  return folder;
}
fs::path CopyFor(std::size_t file) { return Folder() / std::to_string(file); }

std::size_t FileOf(std::string_view text) {
  nlohmann::json json;
  try {
    json = engine::ParseContentJson(text, "fuzz.json");
  } catch (const engine::ContentError&) {
    return 0;  // refused while read, whichever file it stands for
  }
  if (!json.is_object() || json.contains("sounds")) return 0;
  if (json.contains("tracks")) return 1;
  if (json.contains("ambiences")) return 2;
  return 3;
}

// Seconds of each voice, note and loop rendered: enough to run every part of the synth a
// recipe reaches, little enough for thousands of inputs a second.
constexpr float kSlice = 0.04f;

void Cut(audio::Voice& v) {
  v.start = std::min(v.start, kSlice);
  v.length = std::min(v.length, kSlice);
  v.release = std::min(v.release, kSlice);
}

audio::SoundRecipe Slice(audio::SoundRecipe r) {
  if (r.voices.size() > 6) r.voices.resize(6);
  for (audio::Voice& v : r.voices) Cut(v);
  r.tail = std::min(r.tail, kSlice);
  return r;
}

audio::MusicRecipe Slice(audio::MusicRecipe m) {
  const float beatSeconds = 60.0f / m.tempo;
  m.beats = std::min(m.beats, 4.0f * kSlice / beatSeconds);
  if (m.tracks.size() > 4) m.tracks.resize(4);
  for (audio::Track& t : m.tracks) {
    Cut(t.instrument);
    t.strum = std::min(t.strum, kSlice);
    if (t.notes.size() > 8) t.notes.resize(8);
    for (audio::Note& n : t.notes) {
      if (n.freqs.size() > 3) n.freqs.resize(3);
      n.beats = std::min(n.beats, kSlice / beatSeconds);
    }
  }
  return m;
}

audio::AmbienceRecipe Slice(audio::AmbienceRecipe a) {
  a.length = std::min(a.length, 4.0f * kSlice);
  if (a.beds.size() > 3) a.beds.resize(3);
  if (a.scatters.size() > 3) a.scatters.resize(3);
  for (audio::Scatter& s : a.scatters) {
    s.sound = Slice(std::move(s.sound));
    s.everyMin = std::max(s.everyMin, kSlice);
    s.everyMax = std::max(s.everyMax, s.everyMin);
  }
  return a;
}

void RequireFinite(const audio::Pcm& pcm) {
  for (float s : pcm.samples) {
    if (!std::isfinite(s)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "crossroads-audio-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  Folder() = pattern;
  for (std::size_t file = 0; file < std::size(kFiles); ++file) {
    fs::create_directories(CopyFor(file));
    fs::copy(fs::path(CROSSROADS_CONTENT_DIR) / "audio", CopyFor(file) / "audio", fs::copy_options::recursive);
  }
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t file = FileOf(text);
  const fs::path content = CopyFor(file);
  {
    std::ofstream(content / "audio" / kFiles[file], std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  audio::SoundRecipes recipes;
  std::string error;
  if (!audio::ReadSoundRecipes(content, recipes, error)) {
    // The reader's own line, naming the file; the JSON library's message in its place means a
    // value of a shape the reader did not expect got past its checks.
    const std::size_t afterFile = error.find(": ", std::string_view("content: ").size());
    if (!error.starts_with("content: audio/") || afterFile == std::string::npos ||
        error.compare(afterFile + 2, 16, "[json.exception.") == 0)
      __builtin_trap();
    return 0;
  }
  if (recipes.cost.channelSeconds > audio::limits::kBankChannelSeconds || recipes.cost.work > audio::limits::kBankWork)
    __builtin_trap();  // a bank past its limits was let through
  switch (file) {
    case 0:
      for (const auto& [name, recipe] : recipes.sounds) RequireFinite(audio::RenderSound(Slice(recipe), 1));
      break;
    case 1:
      RequireFinite(audio::RenderMusic(Slice(recipes.music)));
      break;
    case 2:
      for (const auto& [name, recipe] : recipes.ambiences) RequireFinite(audio::RenderAmbience(Slice(recipe)));
      break;
    default:
      break;  // the mix makes no sound of its own
  }
  return 0;
}
