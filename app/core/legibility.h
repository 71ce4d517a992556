// Legibility: whether the player can read each subject of a shot in the picture as drawn, from
// the figures the window's id pass measures (app/view/legibility.h): enough of the head (or of
// the prop) seen, the head big enough, and the person in need's face turned to the camera. The
// rules and the short list of shots that mean otherwise; no GL here.
#pragma once

#include <string>
#include <vector>

#include "app/core/framing.h"

namespace crossroads {

// A subject is read when this share of it is seen, ...
inline constexpr float kMinVisibleShare = 0.6f;
// ... a head is this many canvas units tall (the skull, on the 1280-unit-tall canvas), ...
inline constexpr float kMinHeadHeight = 40.0f;
// ... and the person in need's face turns no further than this from the camera, degrees.
inline constexpr float kMaxFacingAngle = 100.0f;

enum class LegibilityCheck { seen, size, facing };
const char* Name(LegibilityCheck check);

// A shot that means a subject to be read otherwise, and why: `who` nullptr for every subject
// of the shot (a wide shot's heads are all small).
struct LegibilityException {
  const char* shot;  // Shot::Id()
  const char* who;
  LegibilityCheck check;
  const char* reason;
};
const std::vector<LegibilityException>& IntendedIllegible();

struct Illegible {
  LegibilityCheck check;
  std::string text;  // "34% seen (Stage0/Bench 40%)", "head 31 tall", "faces 140 degrees away"
  // The entry that means it (IntendedIllegible, or the framing's IntendedOtherwise), or nullptr.
  const char* intended = nullptr;
};
// What keeps a measured subject of a shot from being read; empty when it is read (or was not
// measured).
std::vector<Illegible> LegibilityProblems(const Shot& shot, const Framed& subject);

// "58% seen, head 44, faces 30" (the figures the contact sheets print), "" when not measured.
std::string SeenSummary(const Framed& subject);

}  // namespace crossroads
