// Framing: where each shot of a level puts its subjects on the screen (720x1280, or the taller
// canvas of the world's screen: engine/screen.h). A watch on the
// trace cuts the play into shots (the camera commands of one frame make one shot; a fade ends
// a shot, and the same camera after the fade is a shot of its own), names each shot's subjects
// (the character or prop its command aims at; for a command that names none, the characters
// that act while it holds), and at the shot's last frame on screen, and at the frame before an
// answer is tapped, projects each subject's head through the main camera and says whether it
// lies in the free area: on screen, below the interface band at the top, above the answer
// buttons while they are shown. Given a Measure (the window's legibility meter), the samples of
// chosen frames also get what the drawn picture shows of each subject (Seen; the rules are in
// app/core/legibility.h). It reads the world and never writes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // trace records

#include "engine/math.h"
#include "engine/object.h"

namespace engine {
class SceneObject;
class World;
}  // namespace engine

namespace crossroads {

class Character;

// The part of the canvas (720 wide, 1280 or as tall as the world's screen makes it; y up) the
// interface leaves to the picture at one frame.
struct FreeArea {
  float top = 1280.0f;   // the lowest edge of the interface band at the top (else the canvas's top)
  float bottom = 0.0f;   // the highest edge of what is shown at the bottom (answer buttons)
  bool buttons = false;  // the answer buttons are up
};

// What the drawn picture shows of a subject (measured by the window's id pass, see
// app/view/legibility.h): the share of its head (a prop: of all of it) that is seen, hidden
// neither by what stands before it nor by the interface nor by the screen's edges; its height on
// the canvas; how far its face turns from the camera.
struct Seen {
  bool head = false;            // a figure's head was measured (else the whole prop)
  float visible = 0.0f;         // of the pixels it has drawn alone, 0 to 1
  float height = 0.0f;          // canvas units: the skull's for a head (hair and hat left out)
  std::optional<float> facing;  // degrees between the head's forward and the way to the camera
  std::string hiddenBy;         // what covers the rest, most first: "Stage0/Bench 30%, the interface 8%"
};

// One subject as the screen shows it.
struct Framed {
  std::string who;         // the subject's object name
  bool head = true;        // a character's head; else a prop's origin
  engine::Vec2 centre{0};  // canvas units, y up
  float radius = 0.0f;     // of the face's circle on screen, canvas units
  float top = 0.0f;        // from the centre up to the top of the hair (a tall hat may reach past)
  std::string problem;     // why it is not in the free area; "" when it is
  bool inNeed = false;     // the person the event's dilemma is about (PersonInNeed)
  std::optional<Seen> seen;  // when the sample was measured
};

struct ShotSample {
  std::uint64_t frame = 0;
  FreeArea area;
  std::vector<Framed> subjects;
  bool Ok() const;
  // "Grandpa: under the interface band; ..." or "".
  std::string Problems() const;
};

struct Shot {
  int level = 0;     // the level template played, 1 to 5
  int event = -1;    // the level's event; -1 after its last answer (the upgrade reveal)
  std::string part;  // "intro", "answer 0", "answer 1", "end"
  int index = 0;     // the shot's place in its part, from 0
  std::uint64_t frame = 0;
  std::string commands;   // the camera commands of the shot's first frame, '+'-joined
  bool inferred = false;  // the subjects are the characters acting in the shot
  std::vector<std::string> subjects;
  std::optional<ShotSample> end;     // the shot's last frame on screen (none: never on screen)
  std::optional<ShotSample> choice;  // the frame before the answer was tapped
  // "L1 E0 intro #2": the key of the shot in lists of exceptions and on the contact sheets.
  std::string Id() const;
};

// A shot that means to keep a subject out of the free area, and why.
struct FramingException {
  const char* shot;  // Shot::Id()
  const char* who;   // the subject's object name
  const char* reason;
};
// The few shots of the five levels that frame a subject otherwise on purpose.
const std::vector<FramingException>& IntendedOtherwise();
// The entry for a subject of a shot, or nullptr.
const FramingException* IntendedOtherwise(const Shot& shot, const Framed& subject);

// A character's head: its centre and radius in world units; false when it has none.
using HeadPoint = std::function<bool(const Character&, engine::Vec3& centre, float& radius)>;
// The head of the character template at rest: the "Head" joint's "Skull" shape.
bool RestHead(const Character& character, engine::Vec3& centre, float& radius);
// The head as the renderer draws it this frame (posed, proportioned by its look; the radius
// reaches the top of what is on it), from the pose and look libraries of `contentDir`; the
// rest head when they cannot be read.
HeadPoint DrawnHeads(const std::filesystem::path& contentDir);

// The canvas point (y up) and depth of a world point through the world's main camera at the
// canvas's aspect on the world's screen, the lens widened as the renderer widens it; nullopt with no camera or for a point behind it.
std::optional<std::pair<engine::Vec2, float>> ProjectToCanvas(engine::World& world, const engine::Vec3& point);

// The free area the interface leaves at this frame: the band is the level caption, the stage
// marks and the mood meter, wherever they are shown or not; the bottom is the answer buttons
// (and the stage banner) while they are shown.
FreeArea CurrentFreeArea(engine::World& world);

// The person in need of each event of the five levels (the one its dilemma is about), as a path
// below the level's root; nullptr for an event about no one (the can, the match).
const char* PersonInNeed(int level, int event);

class FramingWatch {
 public:
  // Measures a sample while its frame is the world's (`objects` lines up with the sample's
  // subjects; nullptr for one that is not in the level).
  using Measure = std::function<void(ShotSample& sample, const std::vector<engine::SceneObject*>& objects)>;
  // Listens to the world's trace from now on; `head` finds the heads (RestHead by default;
  // DrawnHeads for the heads as drawn).
  explicit FramingWatch(engine::World& world, HeadPoint head = RestHead);
  FramingWatch(const FramingWatch&) = delete;
  FramingWatch& operator=(const FramingWatch&) = delete;

  // Props (paths below the level's root object) that must be in the free area while the
  // answers of an event of a level template are up.
  void RequireAtChoice(int level, int event, std::vector<std::string> paths);
  // The props and people the answers of each event of the five levels name: the sandwich,
  // the bag, the papers in the rain, the kart, the change, and who they are about.
  void RequireWhatTheAnswersName();

  // Measures the samples of these frames (those of the shots of an earlier play of the same
  // path: the frames the check looks at are known only once a shot has ended).
  void MeasureAt(std::set<std::uint64_t> frames, Measure measure);

  // Call after every frame: samples the open shot when the screen shows it.
  void AfterFrame();
  // Closes the open shot (at the end of the play).
  void Finish();

  const std::vector<Shot>& shots() const { return shots_; }

 private:
  void See(const nlohmann::json& record);
  void Open(const std::string& command, std::uint64_t frame);
  void Close();
  void AddSubject(engine::SceneObject* object);
  // The character (or other figure of the level) an animated object belongs to, or nullptr.
  engine::SceneObject* ActorOf(const std::string& path) const;
  bool ScreenShown();
  ShotSample Sample();

  engine::World& world_;
  HeadPoint head_;
  std::set<std::uint64_t> measureFrames_;
  Measure measure_;
  std::map<std::pair<int, int>, std::vector<std::string>> choiceProps_;
  std::vector<Shot> shots_;

  int event_ = -1;
  std::string part_ = "intro";
  int index_ = 0;
  bool ended_ = false;  // the level's last answer is over
  bool open_ = false;
  Shot shot_;
  std::vector<engine::Ref<engine::SceneObject>> subjects_;
  std::optional<ShotSample> latest_;
  engine::Ref<engine::SceneObject> fps_;  // the camera sits in this character's eyes
  engine::Ref<engine::SceneObject> takenItem_;  // the upgrade item taken at the reveal
  bool throughBlack_ = false;
  std::uint64_t actorsFrame_ = 0;  // the frame whose actors actorsOfFrame_ holds
  std::vector<engine::Ref<engine::SceneObject>> actorsOfFrame_;             // a fade has begun and not yet reached black
};

}  // namespace crossroads
