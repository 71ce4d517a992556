// One answer path of a level played in a window and cut into shots (app/core/framing.h), each
// sample measured for legibility (app/view/legibility.h). The path is played twice: once
// without drawing, to cut it into shots (the frames a shot is sampled at are known once it has
// ended), then again, measuring at just those frames; the window plays the same frames every
// time. What the legibility check and the contact sheets share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/framing.h"

namespace crossroads {

class WindowLoop;

struct ShotPlay {
  int level = 1;             // the level template, 1 to 5
  std::vector<int> answers;  // one per event
  std::filesystem::path content;
  std::filesystem::path saveDir;  // emptied and used for the play's prefs and save
  // Called at each sampled frame of the second play, after the frame (drawn when `draw`).
  std::function<void(WindowLoop&, std::uint64_t frame)> atSample;
  bool draw = false;
};

// The path's shots, their samples measured; false with a message (a "window:" one when no
// window or GL context can be made).
bool PlayShots(const ShotPlay& play, std::vector<Shot>& shots, std::string& error);

}  // namespace crossroads
