// Framing: shots cut from the trace, their subjects projected through the main camera.
#include "app/core/framing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actors/character.h"
#include "camera/cam.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/shape.h"
#include "engine/widget.h"
#include "engine/world.h"
#include "game/game.h"
#include "render/figure.h"  // the heads as drawn (CPU only)
#include "ui/character_panel.h"
#include "ui/fade.h"
#include "ui/status.h"
#include "ui/ui_controller.h"
#include "ui/upgrade_character.h"
#include "ui/upgrades.h"

namespace crossroads {
namespace {

// The HUD's reference canvas; the world's screen may make it taller (engine/screen.h).
constexpr engine::Vec2 kReference{720.0f, 1280.0f};
// Half the width of a face and its depth below the head's centre, and the reach of the hair
// above it, world units.
constexpr float kFaceRadius = 0.17f;
constexpr float kHairTop = 0.22f;

// Commands that start a shot. Every other camera record is the hand-over at the end of a
// timed move ("SetIntoFPSLookAtAnim"), which goes on with the shot it ends.
const std::set<std::string, std::less<>>& ShotCommands() {
  static const std::set<std::string, std::less<>> commands{
      "StartStatic",           "SetPositionAndLookAtCharacter", "StartLookAtCharacter",   "LookAt",
      "StartLookAtOther",      "StartFPSForward",               "StartFPSLookAtCharacter", "StartFPSLookAtOther",
      "StartTPSFollow",        "StartTPSForward",               "SetPositionAndRotation", "TPSRotateAround",
      "SetChoosePosition",
  };
  return commands;
}

engine::SceneObject* FindByPath(engine::World& world, std::string_view path) {
  const std::size_t slash = path.find('/');
  engine::SceneObject* root = world.FindRoot(std::string(path.substr(0, slash)));
  if (!root || slash == std::string_view::npos) return root;
  return root->Find(path.substr(slash + 1));
}

// The character an object belongs to (an animator sits on the character's model).
Character* CharacterOf(engine::SceneObject* object) {
  for (; object; object = object->parent()) {
    if (auto* c = object->GetComponent<Character>()) return c;
  }
  return nullptr;
}

engine::SceneObject* FindNamed(engine::SceneObject& object, std::string_view name) {
  if (object.name() == name) return &object;
  for (engine::SceneObject* child : object.children()) {
    if (engine::SceneObject* found = FindNamed(*child, name)) return found;
  }
  return nullptr;
}

// An object by its path below `root`; an item attached inside a character's model is found
// by its name below the rest of the path ("Stage1/Kid/Bag").
engine::SceneObject* FindProp(engine::SceneObject& root, const std::string& path) {
  if (engine::SceneObject* exact = root.Find(path)) return exact;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return nullptr;
  engine::SceneObject* owner = root.Find(path.substr(0, slash));
  return owner ? FindNamed(*owner, path.substr(slash + 1)) : nullptr;
}

// The canvas the world's screen shows, and the lens the renderer widens for it.
engine::Vec2 CanvasSize(const engine::World& world) { return engine::CanvasOf(kReference, world.screen()).size; }

float TanHalfFieldOfView(const engine::World& world, const engine::Camera& camera) {
  const float tallness = engine::CanvasOf(kReference, world.screen()).tallness;
  return std::tan(glm::radians(camera.FieldOfViewFor(tallness)) * 0.5f);
}

void Bound(const engine::SceneObject* widget, bool wholeTime, bool top, FreeArea& area) {
  if (!widget) return;
  if (!wholeTime && !widget->ActiveInHierarchy()) return;
  const auto* rect = widget->GetComponent<engine::RectTransform>();
  if (!rect) return;
  const engine::ScreenRect r = rect->Rect();
  if (top) {
    area.top = std::min(area.top, r.min.y);
  } else {
    area.bottom = std::max(area.bottom, r.max.y);
  }
}

}  // namespace

bool ShotSample::Ok() const {
  return std::all_of(subjects.begin(), subjects.end(), [](const Framed& f) { return f.problem.empty(); });
}

std::string ShotSample::Problems() const {
  std::string out;
  for (const Framed& f : subjects) {
    if (f.problem.empty()) continue;
    if (!out.empty()) out += "; ";
    out += f.who + ": " + f.problem;
  }
  return out;
}

std::string Shot::Id() const {
  std::string id = "L" + std::to_string(level) + " ";
  id += event >= 0 ? "E" + std::to_string(event) + " " + part : part;
  return id + " #" + std::to_string(index);
}

const std::vector<FramingException>& IntendedOtherwise() {
  static const std::vector<FramingException> list{
      {"L3 E1 answer 1 #0", "Dog", "the roar sends the dog running off down the lane, out of the shot"},
      {"L5 E2 intro #4", "Eva",
       "the look down at the table, two units up and tipped 40 degrees, shows the change at her elbow; "
       "seated beyond it on her phone, her face shows below the band and the crown of her head reaches under it "
       "(nearer the camera her chair would stand in the waiter's way)"},
      {"L5 E2 intro #4", "Waiter", "having left the change, the waiter walks off behind the camera"},
      {"L5 E2 intro #4", "Hero",
       "pocketing the change, the player reaches into the look at the table; only the hand is in it"},
  };
  return list;
}

const FramingException* IntendedOtherwise(const Shot& shot, const Framed& subject) {
  const std::string id = shot.Id();
  for (const FramingException& e : IntendedOtherwise()) {
    if (id == e.shot && subject.who == e.who) return &e;
  }
  return nullptr;
}

bool RestHead(const Character& character, engine::Vec3& centre, float& radius) {
  engine::SceneObject* head = FindNamed(character.object(), "Head");
  if (!head) return false;
  for (engine::SceneObject* child : head->children()) {
    if (child->name() != "Skull") continue;
    if (const auto* shape = child->GetComponent<engine::Shape>()) {
      centre = glm::vec3(child->WorldMatrix() * glm::vec4(shape->offset, 1.0f));
      const engine::Vec3 scale = child->lossyScale();
      radius = 0.5f * std::max({shape->size.x * scale.x, shape->size.y * scale.y, shape->size.z * scale.z});
      return true;
    }
  }
  centre = head->position() + head->up() * 0.17f;
  radius = 0.16f;
  return true;
}

HeadPoint DrawnHeads(const std::filesystem::path& contentDir) {
  auto libraries = std::make_shared<render::FigureLibraries>();
  std::string error;
  if (!libraries->Load(contentDir, &error)) {
    engine::Log::Warning("framing", error + "; the rest heads stand in for the heads as drawn");
    return RestHead;
  }
  return [libraries](const Character& character, engine::Vec3& centre, float& radius) {
    const std::optional<render::HeadPlacement> head = render::PosedHead(character.object(), *libraries);
    if (!head) return RestHead(character, centre, radius);
    centre = head->centre;
    radius = head->radius;
    return true;
  };
}

std::optional<std::pair<engine::Vec2, float>> ProjectToCanvas(engine::World& world, const engine::Vec3& point) {
  const engine::Camera* camera = world.MainCamera();
  if (!camera) return std::nullopt;
  const engine::SceneObject& eye = camera->object();
  const engine::Vec3 local = glm::inverse(eye.rotation()) * (point - eye.position());
  if (local.z <= std::max(camera->nearClip, 0.001f)) return std::nullopt;
  const engine::Vec2 canvas = CanvasSize(world);
  const float tanHalf = TanHalfFieldOfView(world, *camera);
  const float aspect = canvas.x / canvas.y;
  const engine::Vec2 ndc{local.x / (local.z * tanHalf * aspect), local.y / (local.z * tanHalf)};
  return std::make_pair(engine::Vec2{(ndc.x + 1.0f) * 0.5f * canvas.x, (ndc.y + 1.0f) * 0.5f * canvas.y},
                        local.z);
}

FreeArea CurrentFreeArea(engine::World& world) {
  const float canvasTop = CanvasSize(world).y;
  FreeArea area;
  area.top = canvasTop;
  const UIController* hud = UIController::Instance;
  if (hud) {
    if (hud->levelText) Bound(&hud->levelText->object(), true, true, area);
    Bound(hud->stages.get(), true, true, area);
    Bound(hud->stageInfo.get(), false, false, area);
    for (const engine::SceneObject* button : {hud->chooseButton1.get(), hud->chooseButton2.get()}) {
      if (button && button->ActiveInHierarchy() && button->localScale().x > 0.0f) {
        area.buttons = true;
        Bound(button, false, false, area);
      }
    }
  }
  if (const Status* meter = Status::Instance; meter && meter->panel) Bound(meter->panel.get(), true, true, area);
  // The upgrade reveal covers the band with its header and offers its button at the bottom.
  if (const Upgrades* reveal = Upgrades::Instance; reveal && reveal->upgradePanel &&
                                                   reveal->upgradePanel->ActiveInHierarchy()) {
    area = FreeArea{};
    area.top = canvasTop;
    // The header of the verdict's dressing, when the panel has one.
    const engine::SceneObject* look = (reveal->isGood ? reveal->lookGood : reveal->lookBad).get();
    Bound((look ? look : reveal->upgradePanel.get())->Find("Header"), false, true, area);
    if (hud && hud->upgradePanel && hud->upgradePanel->ActiveInHierarchy()) {
      if (const auto* button = hud->upgradePanel->GetComponentInChildren<engine::Button>())
        Bound(&button->object(), false, false, area);
    }
  }
  return area;
}

FramingWatch::FramingWatch(engine::World& world, HeadPoint head) : world_(world), head_(std::move(head)) {
  world_.trace().AddListener([this](const nlohmann::json& record) { See(record); });
}

const char* PersonInNeed(int level, int event) {
  // Level template, event: whom the two answers help or let down.
  static const std::map<std::pair<int, int>, const char*> people{
      {{1, 0}, "Stage0/Grandpa"},       {{1, 1}, "Stage1/Kid"},   {{1, 2}, "Stage2/Stall keeper"},
      {{2, 0}, "Stage0/Sam"},           {{2, 1}, "Stage1/Lily"},  {{2, 2}, "Stage2/Leo"},
      {{3, 1}, "Stage1/Dog"},           {{3, 2}, "Stage2/Tom"},   {{4, 0}, "Stage0/Elm/Passenger"},
      {{4, 1}, "Stage1/Old man"},       {{4, 2}, "Stage2/Woman at the stop"},
      {{5, 0}, "Stage0/Ana"},           {{5, 1}, "Stage1/Kid"},   {{5, 2}, "Stage2/Eva"},
  };
  const auto it = people.find({level, event});
  return it == people.end() ? nullptr : it->second;
}

void FramingWatch::MeasureAt(std::set<std::uint64_t> frames, Measure measure) {
  measureFrames_ = std::move(frames);
  measure_ = std::move(measure);
}

void FramingWatch::RequireAtChoice(int level, int event, std::vector<std::string> paths) {
  choiceProps_[{level, event}] = std::move(paths);
}

void FramingWatch::RequireWhatTheAnswersName() {
  // Level template, event: who and what the two answers are about.
  const std::map<std::pair<int, int>, std::vector<std::string>> props{
      {{1, 0}, {"Stage0/Grandpa", "Stage0/Grandpa/Wish"}},  // the sandwich he wishes for
      {{1, 1}, {"Stage1/Kid", "Stage1/Kid/Bag", "Stage1/Bully Rex", "Stage1/Bully Max"}},
      {{1, 2}, {"Stage2/Thief", "Stage2/Thief/Handbag"}},
      {{2, 0}, {"Stage0/Ball", "Stage0/Sam", "Stage0/Mia"}},  // the ball and whom to pass it back to
      {{2, 1}, {"Stage1/Lily", "Stage1/ScatteredPapers", "Stage1/Drizzle"}},  // papers in the rain
      {{2, 2}, {"Stage2/Leo", "Stage2/Kart"}},
      {{3, 0}, {"Stage0/Can", "Stage0/Bin"}},
      {{3, 1}, {"Stage1/Dog/Head", "Stage1/Dog/Wish"}},  // the sausage it wishes for
      {{3, 2}, {"Stage2/Tom", "Stage2/Ball"}},
      {{4, 0}, {"Stage0/Elm/Passenger"}},
      {{4, 1}, {"Stage1/Old man"}},
      {{4, 2}, {"Stage2/Stadium"}},
      {{5, 0}, {"Stage0/Ana", "Stage0/Tom", "Stage0/Van"}},  // the queue at the van
      {{5, 1}, {"Stage1/Kid", "Stage1/Kid/Wish"}},           // the balloon he wishes for
      {{5, 2}, {"Stage2/Eva", "Stage2/Table/Change"}},
  };
  for (const auto& [key, paths] : props) RequireAtChoice(key.first, key.second, paths);
}

void FramingWatch::See(const nlohmann::json& record) {
  const std::string type = record.value("type", "");
  const std::uint64_t frame = record.value("frame", std::uint64_t{0});
  if (type == "camera") {
    const std::string command = record.value("command", "");
    if (!ShotCommands().contains(command)) return;
    if (open_ && shot_.frame == frame) {
      // One frame's commands make one shot; a later command that names a subject decides.
      shot_.commands += "+" + command;
    } else {
      Close();
      Open(command, frame);
    }
    const Cam* cam = Cam::Instance;
    if (!cam) return;
    auto own = [](const auto& ref) -> engine::SceneObject* { return ref ? &ref->object() : nullptr; };
    engine::SceneObject* subject = nullptr;
    if (command == "StartTPSForward" || command == "StartTPSFollow" || command == "TPSRotateAround") {
      subject = own(cam->tpsCharacter);
    } else if (command == "StartFPSLookAtCharacter" || command == "StartLookAtCharacter" ||
               command == "SetPositionAndLookAtCharacter") {
      subject = own(cam->lookCharacter);
    } else if (command == "StartFPSLookAtOther" || command == "StartLookAtOther") {
      subject = cam->lookOther.get();
    } else if (command == "SetChoosePosition" || command == "LookAt") {
      subject = cam->shotTarget.get();
    }
    fps_ = command.starts_with("StartFPS") ? own(cam->fpsCharacter) : nullptr;
    // The camera sits in the fps character's eyes: not a subject of its own shot.
    for (std::size_t i = 0; i < subjects_.size(); ++i) {
      if (fps_ && subjects_[i].get() == fps_.get()) {
        subjects_.erase(subjects_.begin() + static_cast<std::ptrdiff_t>(i));
        shot_.subjects.erase(shot_.subjects.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (subject) {
      subjects_.clear();
      shot_.subjects.clear();
      shot_.inferred = false;
      AddSubject(subject);
    }
    return;
  }
  if (type == "fade") {
    // A fade hides a cut; the camera that holds after it frames a shot of its own.
    if (!open_) return;
    std::vector<engine::Ref<engine::SceneObject>> keep = shot_.inferred ? decltype(subjects_){} : subjects_;
    const bool inferred = shot_.inferred;
    Close();
    if (ended_) {
      part_ = "end";
      index_ = 0;
      event_ = -1;
    }
    Open("(after the fade)", frame);
    throughBlack_ = true;
    if (!ended_) {
      shot_.inferred = inferred;
      for (const auto& s : keep) AddSubject(s.get());
    }
    return;
  }
  if (type == "level_event") {
    event_ = record.value("event", 0);
    part_ = "intro";
    index_ = 0;
    return;
  }
  if (type == "tap" && record.value("accepted", false)) {
    if (open_ && latest_) shot_.choice = latest_;
    part_ = "answer " + std::to_string(record.value("answer", 0));
    index_ = 0;
    return;
  }
  if (type == "upgrade" && record.value("op", "") == "take") {
    // The camera closes in on the item taken: the item is what the next shot shows.
    const UpgradeCharacter* model = UpgradeCharacter::Instance;
    if (!model) return;
    const int level = record.value("characterLevel", -1);
    const auto& items = record.value("good", false) ? model->goodUpgrades : model->badUpgrades;
    if (level >= 0 && level < static_cast<int>(items.size())) takenItem_ = items[static_cast<std::size_t>(level)];
    return;
  }
  if (type == "analytics" && record.value("status", "") == "complete") {
    ended_ = true;
    return;
  }
  if (type == "scene") {
    Close();
    event_ = -1;
    part_ = "intro";
    index_ = 0;
    ended_ = false;
    takenItem_ = nullptr;
    return;
  }
  // Who acts while a shot names no subject: an animation played or triggered, an emoji. The
  // actors of a frame count for a shot that frame's commands open after them.
  if (type == "anim") {
    const std::string op = record.value("op", "");
    // Idle is where a walk ends or a pose is reset, not an act to see.
    if ((op != "play" && op != "trigger") || record.value("name", "") == "idle") return;
  } else if (type != "emoji") {
    return;
  }
  engine::SceneObject* actor = ActorOf(record.value("object", ""));
  if (!actor) return;
  if (actorsFrame_ != frame) actorsOfFrame_.clear();
  actorsFrame_ = frame;
  actorsOfFrame_.emplace_back(actor);
  if (open_ && shot_.inferred && actor != fps_.get()) AddSubject(actor);
}

engine::SceneObject* FramingWatch::ActorOf(const std::string& path) const {
  engine::SceneObject* object = FindByPath(world_, path);
  if (Character* c = CharacterOf(object)) return &c->object();
  // A figure of the level that is no character (the stray dog): its animated object.
  const Game* game = Game::Instance;
  const engine::SceneObject* level = game ? game->levelObject() : nullptr;
  for (const engine::SceneObject* up = object; up && level; up = up->parent()) {
    if (up == level) return object;
  }
  return nullptr;
}

void FramingWatch::Open(const std::string& command, std::uint64_t frame) {
  open_ = true;
  latest_.reset();
  subjects_.clear();
  fps_ = nullptr;
  shot_ = Shot{};
  shot_.level = 0;
  if (const Game* game = Game::Instance; game && !game->levels.empty()) {
    shot_.level = game->level() % static_cast<int>(game->levels.size()) + 1;
  }
  shot_.event = event_;
  shot_.part = part_;
  shot_.index = index_++;
  shot_.frame = frame;
  shot_.commands = command;
  shot_.inferred = true;
  if (actorsFrame_ == frame) {
    for (const auto& actor : actorsOfFrame_) AddSubject(actor.get());
  }
  // The end screens show the player's model, and once it is taken, the item it earned.
  if (part_ == "end" && UpgradeCharacter::Instance) {
    AddSubject(takenItem_ ? takenItem_.get() : &UpgradeCharacter::Instance->object());
    shot_.inferred = false;
  }
}

void FramingWatch::Close() {
  if (!open_) return;
  shot_.end = latest_;
  shots_.push_back(shot_);
  open_ = false;
  latest_.reset();
}

void FramingWatch::Finish() { Close(); }

void FramingWatch::AddSubject(engine::SceneObject* object) {
  if (!object) return;
  for (const auto& s : subjects_) {
    if (s.get() == object) return;
  }
  subjects_.emplace_back(object);
  shot_.subjects.push_back(object->name());
}

bool FramingWatch::ScreenShown() {
  if (const Fade* fade = Fade::Instance; fade && fade->panel) {
    // After a fade begins, only the picture it clears to counts.
    if (fade->panel->color.a >= 0.99f) throughBlack_ = false;
    if (throughBlack_ || fade->panel->color.a >= 0.5f) return false;
  }
  if (const UIController* hud = UIController::Instance;
      hud && hud->characterPanel && hud->characterPanel->object().ActiveInHierarchy())
    return false;
  return true;
}

ShotSample FramingWatch::Sample() {
  ShotSample sample;
  sample.frame = world_.clock().frame();
  sample.area = CurrentFreeArea(world_);
  std::vector<engine::SceneObject*> objects;
  const Game* game = Game::Instance;
  engine::SceneObject* inNeed = nullptr;
  if (const char* path = PersonInNeed(shot_.level, event_); path && game && game->levelObject())
    inNeed = FindProp(*game->levelObject(), path);
  auto frame = [&](engine::SceneObject& object) {
    objects.push_back(&object);
    Framed f;
    f.who = object.name();
    f.inNeed = &object == inNeed;
    engine::Vec3 centre = object.position();
    float radius = 0.0f;
    if (const Character* c = object.GetComponent<Character>(); c && head_) {
      if (!head_(*c, centre, radius)) centre = object.position() + engine::Vec3{0.0f, 1.7f, 0.0f};
    } else {
      f.head = false;
    }
    const auto projected = ProjectToCanvas(world_, centre);
    if (!projected) {
      f.problem = "behind the camera";
      sample.subjects.push_back(f);
      return;
    }
    f.centre = projected->first;
    const engine::Vec2 canvas = CanvasSize(world_);
    if (const engine::Camera* camera = world_.MainCamera()) {
      const float perUnit = canvas.y * 0.5f / (projected->second * TanHalfFieldOfView(world_, *camera));
      // The face is a skull wide and deep; up, the hair counts, a tall hat may reach further.
      f.top = std::min(radius, kHairTop) * perUnit;
      f.radius = std::min(radius, kFaceRadius) * perUnit;
    }
    const float x0 = f.centre.x - f.radius, x1 = f.centre.x + f.radius;
    const float y0 = f.centre.y - f.radius, y1 = f.centre.y + f.top;
    if (x1 < 0.0f || x0 > canvas.x || y1 < 0.0f || y0 > canvas.y) {
      f.problem = "off screen";
    } else if (x0 < 0.0f || x1 > canvas.x) {
      f.problem = "cut by the screen's side";
    } else if (y1 > sample.area.top) {
      f.problem = "under the interface band";
    } else if (y0 < sample.area.bottom) {
      f.problem = sample.area.buttons ? "under the answer buttons" : "under the stage banner";
    } else if (y0 < 0.0f) {
      f.problem = "cut by the screen's bottom";
    }
    sample.subjects.push_back(f);
  };
  for (const auto& s : subjects_) {
    if (engine::SceneObject* object = s.get(); object && object->ActiveInHierarchy()) frame(*object);
  }
  // While the answers are offered (not once one is taken), what they name must be in shot.
  if (const UIController* hud = UIController::Instance; sample.area.buttons && hud && hud->canChoose) {
    const auto props = choiceProps_.find({shot_.level, event_});
    if (props != choiceProps_.end() && game && game->levelObject()) {
      for (const std::string& path : props->second) {
        engine::SceneObject* prop = FindProp(*game->levelObject(), path);
        bool framed = false;
        for (const auto& s : subjects_) framed |= prop && s.get() == prop;
        if (framed) continue;
        if (!prop) {
          Framed f;
          f.who = path;
          f.head = false;
          f.problem = "not in the level";
          sample.subjects.push_back(f);
          objects.push_back(nullptr);
        } else if (!prop->ActiveInHierarchy()) {
          Framed f;
          f.who = prop->name();
          f.head = false;
          f.problem = "hidden";
          sample.subjects.push_back(f);
          objects.push_back(nullptr);
        } else {
          frame(*prop);
        }
      }
    }
  }
  if (measure_ && measureFrames_.contains(sample.frame)) measure_(sample, objects);
  return sample;
}

void FramingWatch::AfterFrame() {
  if (!open_ || !ScreenShown()) return;
  latest_ = Sample();
}

}  // namespace crossroads
