// Legibility: the rules applied to the measured figures, and the shots that mean otherwise.
#include "app/core/legibility.h"

#include <cmath>
#include <cstring>

namespace crossroads {

const char* Name(LegibilityCheck check) {
  switch (check) {
    case LegibilityCheck::seen:
      return "seen";
    case LegibilityCheck::size:
      return "size";
    case LegibilityCheck::facing:
      return "facing";
  }
  return "?";
}

const std::vector<LegibilityException>& IntendedIllegible() {
  static const std::vector<LegibilityException> list{
      {"L2 E1 intro #3", "Drizzle", LegibilityCheck::seen,
       "the rain falls over the whole street; the look at the papers shows the part of it around them"},
      {"L2 E1 answer 1 #3", "Lily", LegibilityCheck::size,
       "she runs off down the street in the rain, away from the stop"},
      {"L2 E1 answer 1 #3", "Lily", LegibilityCheck::facing,
       "she runs off in the rain: her back is the payoff"},
      {"L3 E0 answer 1 #0", "Can", LegibilityCheck::seen,
       "kicked into the flowerbed, the can shrinks into the litter that grows there: the litter is the payoff"},
      {"L3 E2 answer 1 #0", "Ball", LegibilityCheck::seen,
       "kicked out of the tree, the ball drops behind it over the fence: it is gone"},
      // The belt's camera closes in on the waist from the front: its back half is always behind
      // the body, so with the buckle or the knot and the front in full view it is under 60%.
      {"L3 end #2", "GoodBelt", LegibilityCheck::seen,
       "a belt goes round the waist: its front and big buckle show, its back is behind the body"},
      {"L3 end #2", "BadBelt", LegibilityCheck::seen,
       "a rope goes round the waist: its front and knot show, its back is behind the body"},
      // The bus shots: the script's camera stands by the road and follows the bus going by;
      // the driver is a figure in its windows.
      {"L4 E0 answer 0 #1", "Passenger", LegibilityCheck::size,
       "a wide shot of the bus pulling away with the man on board"},
      {"L4 E0 answer 1 #1", "Driver", LegibilityCheck::size, "a wide shot of the bus driving past the stop"},
      {"L4 E1 intro #1", "Driver", LegibilityCheck::size, "a wide shot of the bus coming up to the crossing"},
      {"L4 E2 answer 0 #1", "Driver", LegibilityCheck::size,
       "a wide shot of the bus turning off for the stadium"},
      // The stop seen down the pavement: the look across the road at the splash aims at where
      // the man waits and the bus's door is where he boards, so he cannot stand nearer.
      {"L4 E0 answer 0 #0", "Passenger", LegibilityCheck::size,
       "he steps from the stop onto the bus, seen from behind the shelter"},
      {"L4 E0 answer 0 #0", "Passenger", LegibilityCheck::facing,
       "he boards the bus, his back to the camera behind the stop"},
      // The camera on the pavement behind the bus looks at the driver; the crossing lies ahead of
      // the bus, its far kerb too far off this camera's line for the old man to come nearer.
      {"L4 E1 intro #1", "Old man", LegibilityCheck::size,
       "the old man at the far kerb of the crossing, across the road"},
      {"L4 E1 answer 1 #0", "Old man", LegibilityCheck::size,
       "the bus drives on past the old man at the far kerb"},
      {"L4 E1 answer 1 #0", "Old man", LegibilityCheck::facing,
       "he jumps back from the bus, turning away from the road"},
      {"L5 E0 intro #2", "Van", LegibilityCheck::seen,
       "the van fills the queue's frame: its window, seller and roof cone show, its length runs off the edge"},
      // She sits facing the look at her change; the turn of the script that has her miss it
      // turns her from that camera's side to this one's.
      {"L5 E2 answer 1 #1", "Eva", LegibilityCheck::facing,
       "she turns round from her table to look for her change: her back, her question and her alarm are the beat"},
      {"L5 E1 answer 1 #1", "Kid", LegibilityCheck::size, "the kid runs off in tears down the path"},
      {"L5 E1 answer 1 #1", "Kid", LegibilityCheck::facing,
       "the kid runs off in tears: the back is the payoff"},
  };
  return list;
}

namespace {

const char* IntendedFor(const Shot& shot, const Framed& subject, LegibilityCheck check) {
  const std::string id = shot.Id();
  for (const LegibilityException& e : IntendedIllegible()) {
    if (id == e.shot && e.check == check && (!e.who || subject.who == e.who)) return e.reason;
  }
  // A subject the shot keeps out of the free area on purpose is not meant to be read in it.
  if (const FramingException* e = IntendedOtherwise(shot, subject)) return e->reason;
  return nullptr;
}

std::string Rounded(float value) { return std::to_string(static_cast<int>(std::lround(value))); }

}  // namespace

std::vector<Illegible> LegibilityProblems(const Shot& shot, const Framed& subject) {
  std::vector<Illegible> out;
  if (!subject.seen) return out;
  const Seen& seen = *subject.seen;
  if (seen.visible < kMinVisibleShare) {
    std::string text = Rounded(seen.visible * 100.0f) + "% seen";
    if (!seen.hiddenBy.empty()) text += " (" + seen.hiddenBy + ")";
    out.push_back({LegibilityCheck::seen, text});
  }
  if (seen.head && seen.visible > 0.0f && seen.height < kMinHeadHeight)
    out.push_back({LegibilityCheck::size, "head " + Rounded(seen.height) + " tall"});
  if (subject.inNeed && seen.facing && *seen.facing > kMaxFacingAngle)
    out.push_back({LegibilityCheck::facing, "faces " + Rounded(*seen.facing) + " degrees away"});
  for (Illegible& i : out) i.intended = IntendedFor(shot, subject, i.check);
  return out;
}

std::string SeenSummary(const Framed& subject) {
  if (!subject.seen) return "";
  const Seen& seen = *subject.seen;
  std::string out = Rounded(seen.visible * 100.0f) + "%";
  if (seen.head) out += " h" + Rounded(seen.height);
  if (seen.facing) out += std::string(" ") + (*seen.facing <= kMaxFacingAngle ? "faces" : "away") + " " + Rounded(*seen.facing);
  return out;
}

}  // namespace crossroads
