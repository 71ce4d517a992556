// The check of a level template against what its script needs (the non-template part of the
// scripted level frame).
#include "levels/level_frame.h"

#include <algorithm>
#include <string>

namespace crossroads::level_frame_detail {
namespace {

// A count of 1 gives "stage 0" and 3 gives "stages 0 to 2". A count of 0 would read "stages 0 to
// -1", but no message shows it, because a need of 0 entries never fails its check.
std::string Range(const char* what, int count) {
  if (count == 1) return std::string(what) + " 0";
  return std::string(what) + "s 0 to " + std::to_string(count - 1);
}

// A null reference inside the list counts as absent, just like an index past its end.
template <class T>
bool Present(const std::vector<engine::Ref<T>>& list, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < list.size() && list[static_cast<std::size_t>(i)].get() != nullptr;
}

// "`name[i]` is missing (...)" for the first absent entry of 0 .. count-1, else "".
template <class T>
std::string FirstAbsent(const std::vector<engine::Ref<T>>& list, const char* name, int count,
                        const std::string& why) {
  for (int i = 0; i < count; ++i) {
    if (!Present(list, i)) return "`" + std::string(name) + "[" + std::to_string(i) + "]` is missing (" + why + ")";
  }
  return {};
}

// Ways are checked by their own ids, so a script that uses only way 1 does not require way 0. Hand
// items and emojis are counts and must be filled from 0 without gaps.
std::string CheckCharacter(const CharacterNeeds& need, const Character& c) {
  for (const CharacterNeeds::Way& way : need.ways) {
    if (!Present(c.pathWays, way.id))
      return "`pathWays[" + std::to_string(way.id) + "]` is missing (the script " + way.use + " way " +
             std::to_string(way.id) + ")";
  }
  if (std::string m = FirstAbsent(c.handItems, "handItems", need.handItems,
                                  "the script uses " + Range("hand item", need.handItems));
      !m.empty())
    return m;
  return FirstAbsent(c.emojies, "emojies", need.emojis, "the script shows " + Range("emoji", need.emojis));
}

}  // namespace

// Returns at the first gap, so a template with several faults reports them one per run. OnCreate
// turns any non-empty result into contentOk_ = false, which keeps OnFirstFrame from starting the
// script; the script can therefore index these lists without checks of its own.
std::string FindMissing(const LevelNeeds& needs, const std::vector<engine::Ref<engine::SceneObject>>& stages,
                        const std::vector<engine::Ref<Character>>& characters,
                        const std::vector<engine::Ref<engine::SceneObject>>* otherObjects,
                        const std::vector<EventView>& events) {
  if (std::string m = FirstAbsent(stages, "stages", needs.stages, "the script shows " + Range("stage", needs.stages));
      !m.empty())
    return m;

  int characterCount = 0;
  // The highest index sets the range in the message: Level5 lists 0 to 8, giving a count of 9 and
  // "characters 0 to 8". Only listed indexes are checked.
  for (const CharacterNeeds& need : needs.characters) characterCount = std::max(characterCount, need.index + 1);
  for (const CharacterNeeds& need : needs.characters) {
    const std::string where = "characters[" + std::to_string(need.index) + "]";
    if (!Present(characters, need.index))
      return "`" + where + "` is missing (the script uses " + Range("character", characterCount) + ")";
    // Relies on the Present test above, which rules out a short list and a null entry.
    const Character& c = *characters[static_cast<std::size_t>(need.index)];
    if (std::string m = CheckCharacter(need, c); !m.empty()) return where + " (" + c.object().name() + "): " + m;
  }

  if (needs.otherObjects > 0) {
    static const std::vector<engine::Ref<engine::SceneObject>> kNone;
    // A null list is treated as empty, so the message names `otherObjects[0]`.
    if (std::string m = FirstAbsent(otherObjects ? *otherObjects : kNone, "otherObjects", needs.otherObjects,
                                    "the script uses " + Range("prop", needs.otherObjects));
        !m.empty())
      return m;
  }

  for (int i = 0; i < needs.events; ++i) {
    const std::string where = "events[" + std::to_string(i) + "]";
    if (static_cast<std::size_t>(i) >= events.size())
      return "`" + where + "` is missing (the script plays " + Range("event", needs.events) + ")";
    const EventView& e = events[static_cast<std::size_t>(i)];
    if (e.choose1->empty()) return "`" + where + ".choose1` is empty (the first answer needs a caption)";
    if (e.choose2->empty()) return "`" + where + ".choose2` is empty (the second answer needs a caption)";
  }
  // Checks the event index again, since a pose entry may name an event beyond needs.events.
  for (const LevelNeeds::CamPoses& poses : needs.camPoses) {
    const std::string where = "events[" + std::to_string(poses.event) + "]";
    if (poses.event < 0 || static_cast<std::size_t>(poses.event) >= events.size())
      return "`" + where + "` is missing (the script places the camera in event " + std::to_string(poses.event) + ")";
    const EventView& e = events[static_cast<std::size_t>(poses.event)];
    // Both messages share the larger count: 2 positions and 3 rotations read "poses 0 to 2".
    const std::string why = "the script places the camera at " + Range("pose", std::max(poses.camPos, poses.camRotation)) +
                            " of event " + std::to_string(poses.event);
    // The number of authored poses is also the index of the first missing one: with 2 of 3
    // present, the message names camPos[2].
    if (e.camPos < poses.camPos)
      return "`" + where + ".camPos[" + std::to_string(e.camPos) + "]` is missing (" + why + ")";
    if (e.camRotation < poses.camRotation)
      return "`" + where + ".camRotation[" + std::to_string(e.camRotation) + "]` is missing (" + why + ")";
  }
  return {};
}

}  // namespace crossroads::level_frame_detail
