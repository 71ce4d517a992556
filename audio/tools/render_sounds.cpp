// crossroads-sounds: renders every sound of content/audio/ into WAV files to listen to and to
// look at (sox makes spectrograms of them), and prints each one's length, peak and loudness.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/sound_bank.h"

namespace {

const char* kHelp =
    "Usage: crossroads-sounds [--content DIR] [--out DIR]\n"
    "\n"
    "Renders the game's sounds (effects, music, ambiences) from the content folder's audio/\n"
    "recipes into 16-bit WAV files in DIR (default: ./sounds), one per sound, and prints\n"
    "each one's length, peak and RMS level in dBFS.\n"
    "\n"
    "  --content DIR   the content folder (default: the in-tree content)\n"
    "  --out DIR       where the WAV files go (default: ./sounds)\n"
    "  --help          show this help\n";

// Converts a linear level to dB relative to 1.0, so 1.0 gives 0 and 0.5 about -6.0. Zero has no
// finite logarithm, so silence prints as -120.
double Db(float v) { return v > 0.0f ? 20.0 * std::log10(static_cast<double>(v)) : -120.0; }

void Report(const std::string& name, const audio::Pcm& pcm) {
  std::printf("%-16s %6.2f s  peak %6.1f dBFS  rms %6.1f dBFS\n", name.c_str(), pcm.seconds(), Db(audio::Peak(pcm)),
              Db(audio::Rms(pcm)));
}

}  // namespace

// Exits with 0 on success or after the help, 1 when loading or writing fails, and 2 for a bad
// command line.
int main(int argc, char** argv) {
  std::filesystem::path content = CROSSROADS_CONTENT_DIR;
  std::filesystem::path out = "sounds";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // The bound check keeps `++i` inside argv: a trailing `--out` with no value falls through to
    // the unknown-option error below.
    if ((arg == "--content" || arg == "--out") && i + 1 < argc) {
      (arg == "--content" ? content : out) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "crossroads-sounds: unknown option %s (see --help)\n", arg.c_str());
    return 2;
  }
  std::string error;
  const auto bank = audio::SoundBank::Load(content, error);
  if (!bank) {
    std::fprintf(stderr, "crossroads-sounds: %s\n", error.c_str());
    return 1;
  }
  std::error_code ec;
  // The error_code overload reports failure without throwing, and an existing folder is no error.
  // A folder that can't be made shows up when the first WAV fails to write.
  std::filesystem::create_directories(out, ec);
  // Reports before writing, so the measures are printed even for a sound whose file fails. False
  // makes main stop there, leaving earlier files in place.
  auto write = [&](const std::string& name, const audio::Pcm& pcm) {
    Report(name, pcm);
    const std::string path = (out / (name + ".wav")).string();
    if (!audio::WriteWav(pcm, path)) {
      std::fprintf(stderr, "crossroads-sounds: cannot write %s\n", path.c_str());
      return false;
    }
    return true;
  };
  for (const auto& [name, pcm] : bank->effects)
    if (!write(name, pcm)) return 1;
  if (!write("music", bank->music)) return 1;
  // The prefix keeps an ambience from overwriting an effect of the same name: "rain" would give
  // rain.wav and ambience-rain.wav.
  for (const auto& [name, pcm] : bank->ambience)
    if (!write("ambience-" + name, pcm)) return 1;
  return 0;
}
