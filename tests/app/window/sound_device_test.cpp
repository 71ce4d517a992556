// No sound device: the game says so in its one warning line and the audio libraries under
// OpenAL Soft say nothing, unless asked. The device is one ALSA does not have, named through
// OpenAL Soft's configuration, so the test means the same on a machine with sound. OpenAL Soft
// reads its settings once a process and ALSA keeps its handler: each test needs a process of its
// own (ctest gives every test one).
#include <gtest/gtest.h>

#include <unistd.h>  // getpid

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/options.h"
#include "app/shell/shell_sound.h"
#include "audio/openal_output.h"

namespace {

namespace fs = std::filesystem;

// Opens the shell's sound on the missing device; what it wrote to stderr, and whether any
// output opened.
std::string OpenOnAMissingDevice(bool quiet, bool* opened) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("crossroads_no_device_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "alsoft.conf") << "[general]\ndrivers = alsa\n[alsa]\ndevice = crossroads-no-such-device\n";
  setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
  if (quiet) audio::QuietAudioLibraries();
  std::string error;
  ::testing::internal::CaptureStderr();
  std::unique_ptr<crossroads::ShellSound> sound = crossroads::ShellSound::Open(crossroads::DefaultContentDir(), error);
  if (sound) sound->LoadAll();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(sound, nullptr) << error;
  *opened = sound && sound->openAl() != nullptr;
  fs::remove_all(dir);
  return err;
}

TEST(NoSoundDevice, IsOneWarningLineOfTheGamesOwn) {
  bool opened = true;
  EXPECT_EQ(OpenOnAMissingDevice(true, &opened),
            "crossroads: warning: sound: no audio device; playing silently (--verbose says why)\n");
  EXPECT_FALSE(opened);
}

// What --verbose leaves as it is: the libraries explain (and the quiet test above means
// something).
TEST(NoSoundDevice, UnquietedTheLibrariesSayWhy) {
  bool opened = true;
  const std::string err = OpenOnAMissingDevice(false, &opened);
  EXPECT_NE(err.find("ALSA lib "), std::string::npos) << err;
  EXPECT_NE(err.find("AL lib: (EE)"), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("crossroads: warning: sound: no audio device; playing silently\n")) << err;
}

// A log level the player set for OpenAL Soft is kept.
TEST(NoSoundDevice, OpenAlSoftsLogLevelSetByThePlayerIsKept) {
  setenv("ALSOFT_LOGLEVEL", "1", 1);
  bool opened = true;
  const std::string err = OpenOnAMissingDevice(true, &opened);
  unsetenv("ALSOFT_LOGLEVEL");
  EXPECT_NE(err.find("AL lib: (EE)"), std::string::npos) << err;
  EXPECT_EQ(err.find("ALSA lib "), std::string::npos) << err;
}

}  // namespace
