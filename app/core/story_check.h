// StoryCheck: watches one session's play for broken rules of the game, level by level, and
// keeps the first fault as one line. After every frame: the choice meter within [-1, 1], no
// NaN or infinity in any object's placement, and Game's stage counter equal to the scripted
// level's curEventId until the level ends. At every reload, of the level just played: exactly
// one "start" and one "complete" progression event, both named after the level number; the
// preferences written in the order "chGood<character>" and "chBooked<character>" (the level
// counted once: a replay takes back what the earlier play added; nothing when the story's last
// level was booked before), "upg<character level>" (not after a gallery), "level" = the next
// level, with the upgrade slot, the tally and the record agreeing with the meter's verdict.
// The play of `crossroads play --headless --all-paths` and the soak tests both run through it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
struct TraceEvent;
class World;
}

namespace crossroads {

class StoryCheck {
 public:
  // Starts with the level the session has loaded (call after the main scene's first load).
  explicit StoryCheck(engine::World& world);
  StoryCheck(const StoryCheck&) = delete;
  StoryCheck& operator=(const StoryCheck&) = delete;

  // Sees one trace event (install with World::trace().AddEventListener).
  void See(const engine::TraceEvent& event);
  // After each frame (and the player's taps).
  void AfterFrame();
  // The session stops here, in the middle of the current level or at the story's end: what the
  // level sent and wrote so far must be the start of what a whole level sends and writes.
  void Stop();

  bool ok() const { return fault_.empty(); }
  // The first fault, e.g. "level 3: prefs writes chGood0, level; expected chGood0, chBooked0, upg2, level".
  const std::string& fault() const { return fault_; }
  // Levels that ended in a reload, and checked whole.
  int levelsChecked() const { return levelsChecked_; }
  // The 0-based number of the level being played.
  int level() const { return current_.level; }
  // True once the current level has sent its "complete" event.
  bool levelEnded() const { return current_.ended; }

 private:
  struct LevelRecord {
    int level = 0;
    int tallyBefore = 0;  // the character's verdict tally when the level began
    int bookedBefore = 0;  // and the record of its booked levels
    std::vector<std::pair<std::string, std::string>> analytics;  // status, name
    std::vector<std::pair<std::string, int>> writes;             // key, value
    bool ended = false;  // "complete" sent: the stage counter has moved past the events
    std::optional<bool> verdict;  // the meter's verdict when the tally was written
    std::function<std::optional<int>()> eventId;  // the scripted level's curEventId
    bool bound = false;
  };

  void BeginLevel();
  void CheckLevel(bool whole);
  void BindController();
  void CheckTransforms();
  void Fail(const std::string& what);

  engine::World& world_;
  LevelRecord current_;
  std::string fault_;
  int levelsChecked_ = 0;
};

}  // namespace crossroads
