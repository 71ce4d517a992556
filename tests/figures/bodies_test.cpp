// Bodies that hold together: every figure posed as the renderer draws it, frame by frame through
// both answer paths (000 and 111) of the five levels, must not pass through another figure, a
// prop of the level or the ground beyond a small tolerance, apart from the contacts the story
// means (IntendedContacts()) and the faults still to mend (AwaitingRestaging()). The bodies are cheap stand-ins: a capsule inside each body part
// (a ball is a capsule of no length, a box the capsule along its longest side), and the props
// as they are shaped (boxes, cylinders, balls); flat covers of the ground (grass, paths, a road)
// are the ground. A fixture first shows that the check sees a figure in another, in a bench and
// under the ground, and not two figures side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>  // translate

#include "actors/character.h"
#include "app/core/session.h"
#include "engine/animator.h"
#include "engine/content.h"
#include "engine/scene_object.h"
#include "engine/shape.h"
#include "engine/look.h"  // Overhead
#include "engine/world.h"
#include "game/game.h"
#include "render/figure.h"
#include "support/figure_libraries.h"
#include "support/level_play.h"

namespace render {
namespace {

using engine::SceneObject;
using engine::Vec3;

// How deep one body may go into another, a prop or the ground before it shows: the stand-ins
// sit inside the drawn shapes, so a few centimetres of them overlapping is a deeper overlap
// drawn.
constexpr float kTolerance = 0.03f;
// The pose library's clips keep the feet within 4 cm of the ground (tests/figures/figure_test.cpp);
// a blend between two may dip a centimetre more.
constexpr float kGroundTolerance = 0.05f;

const FigureLibraries& Libraries() { return test_support::ShippedFigureLibraries(); }

// The drawn parts of the character's body; what it wears or holds, the nose and the look's
// hair and clothes ride on them and are left out.
bool BodyPart(const std::string& name) {
  static const std::set<std::string> parts = {"Pelvis", "Belly",   "Torso",    "Throat",   "Skull",
                                              "SleeveL", "SleeveR", "ForearmL", "ForearmR", "FistL",
                                              "FistR",   "ThighL",  "ThighR",   "ShinL",    "ShinR",
                                              "ShoeL",   "ShoeR"};
  return parts.contains(name);
}

struct Capsule {
  Vec3 a, b;
  float radius;
  std::string part;
};

struct Body {
  const SceneObject* root = nullptr;  // the object with the Animator
  std::string name;                   // the character's, as the level names it
  std::string state;                  // its controller's state
  float groundY = 0.0f;               // where its unposed root stands
  std::vector<Capsule> parts;
  Vec3 centre{0.0f};
  float reach = 0.0f;  // a ball round every part
};

// A prop's shape: a box, a cylinder along its y or a ball, in world axes with its half sizes.
struct Solid {
  engine::ShapeKind kind;
  glm::mat3 axes;  // unit columns
  Vec3 centre, half;
  float reach;
  std::string name;
};

// The columns' lengths and directions of a placement (its scale and turn; no shear).
void Split(const glm::mat4& m, Vec3 half, glm::mat3& axes, Vec3& scaled) {
  for (int i = 0; i < 3; ++i) {
    const Vec3 column(m[i]);
    const float length = glm::length(column);
    axes[i] = length > 1e-8f ? column / length : Vec3(i == 0, i == 1, i == 2);
    scaled[i] = half[i] * length;
  }
}

Capsule CapsuleOf(const glm::mat4& m, Vec3 size, engine::ShapeKind kind, std::string part) {
  glm::mat3 axes;
  Vec3 half;
  Split(m, size * 0.5f, axes, half);
  // A capsule's round ends take the smaller of its x and z; its axis is its y.
  int along = 1;
  if (kind != engine::ShapeKind::capsule) {
    along = half.x >= half.y && half.x >= half.z ? 0 : (half.y >= half.z ? 1 : 2);
  }
  const float radius = std::min(half[(along + 1) % 3], half[(along + 2) % 3]);
  const float straight = std::max(half[along] - radius, 0.0f);
  const Vec3 centre(m[3]);
  return {centre - axes[along] * straight, centre + axes[along] * straight, radius, std::move(part)};
}

// The closest points of two segments (Ericson, Real-Time Collision Detection, 5.1.9).
float SegmentDistance(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2) {
  const Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
  float s = 0.0f, t = 0.0f;
  if (a <= 1e-10f && e <= 1e-10f) return glm::length(r);
  if (a <= 1e-10f) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = glm::dot(d1, r);
    if (e <= 1e-10f) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = glm::dot(d1, d2), denom = a * e - b * b;
      s = denom > 1e-10f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  return glm::length((p1 + d1 * s) - (p2 + d2 * t));
}

// Signed distance from a point to a prop (negative inside). A ball or a cylinder that is not
// round is measured in its own proportions, scaled by its smallest radius: never deeper than
// it is.
float SignedDistance(const Solid& solid, Vec3 point) {
  const Vec3 p = glm::transpose(solid.axes) * (point - solid.centre);
  const Vec3& h = solid.half;
  switch (solid.kind) {
    case engine::ShapeKind::sphere: {
      const float smallest = std::max(std::min({h.x, h.y, h.z}), 1e-4f);
      return (glm::length(p / glm::max(h, Vec3(1e-4f))) - 1.0f) * smallest;
    }
    case engine::ShapeKind::cylinder: {
      const float smallest = std::max(std::min(h.x, h.z), 1e-4f);
      const float radial = (glm::length(glm::vec2(p.x / std::max(h.x, 1e-4f), p.z / std::max(h.z, 1e-4f))) - 1.0f) * smallest;
      const float axial = std::abs(p.y) - h.y;
      const glm::vec2 outside(std::max(radial, 0.0f), std::max(axial, 0.0f));
      return glm::length(outside) + std::min(std::max(radial, axial), 0.0f);
    }
    default: {
      const Vec3 q = glm::abs(p) - h;
      return glm::length(glm::max(q, Vec3(0.0f))) + std::min(std::max({q.x, q.y, q.z}), 0.0f);
    }
  }
}

// How deep a capsule goes into a prop, from points along its axis.
float Depth(const Capsule& c, const Solid& solid) {
  const float length = glm::length(c.b - c.a);
  const int steps = std::clamp(static_cast<int>(std::ceil(length / std::max(c.radius, 0.02f))), 1, 8);
  float deepest = -1e9f;
  for (int i = 0; i <= steps; ++i) {
    const Vec3 p = c.a + (c.b - c.a) * (static_cast<float>(i) / static_cast<float>(steps));
    deepest = std::max(deepest, c.radius - SignedDistance(solid, p));
  }
  return deepest;
}

// The level's name for a prop: its path below the level's root, cut to three names.
std::string PropName(const SceneObject& object) {
  const crossroads::Game* game = crossroads::Game::Instance;
  const SceneObject* level = game ? game->levelObject() : nullptr;
  std::vector<const SceneObject*> chain;
  for (const SceneObject* up = &object; up && up != level; up = up->parent()) chain.push_back(up);
  std::string name;
  for (std::size_t i = 0; i < 3 && i < chain.size(); ++i) {
    if (!name.empty()) name += "/";
    name += chain[chain.size() - 1 - i]->name();
  }
  return name;
}

std::string FigureName(const SceneObject& root) {
  for (const SceneObject* up = &root; up; up = up->parent()) {
    if (up->GetComponent<crossroads::Character>()) return up->name();
  }
  return root.parent() ? PropName(*root.parent()) : root.name();
}

// What the renderer draws this frame, as bodies and props (its scene walk, on the CPU).
class Scene {
 public:
  void Collect(const engine::World& world) {
    bodies_.clear();
    solids_.clear();
    used_ = 0;
    world.ForEachRoot([&](const SceneObject& root) { Visit(root, glm::mat4(1.0f), nullptr, nullptr); });
    for (Body& body : bodies_) {
      Vec3 low(1e9f), high(-1e9f);
      for (const Capsule& c : body.parts) {
        low = glm::min(low, glm::min(c.a, c.b) - Vec3(c.radius));
        high = glm::max(high, glm::max(c.a, c.b) + Vec3(c.radius));
      }
      body.centre = (low + high) * 0.5f;
      body.reach = glm::length(high - low) * 0.5f;
    }
  }
  const std::deque<Body>& bodies() const { return bodies_; }
  const std::vector<Solid>& solids() const { return solids_; }

 private:
  void Visit(const SceneObject& object, const glm::mat4& parent, const PosedFigure* posed, Body* body) {
    if (!object.activeSelf() || object.GetComponent<engine::Overhead>()) return;
    const auto* animator = object.GetComponent<engine::Animator>();
    if (animator && (Libraries().poses.FindFigure(animator->controller.path) || HoldsCharacterJoints(object))) {
      if (used_ == posings_.size()) posings_.emplace_back();
      PosedFigure& own = posings_[used_++];
      PoseFigure(object, *animator, Libraries(), own);
      posed = &own;
      bodies_.push_back({&object, FigureName(object), animator->currentState(),
                         (parent * glm::vec4(object.localPosition(), 1.0f)).y, {}, {}, 0.0f});
      body = &bodies_.back();
    }
    const glm::mat4 world =
        parent * (posed ? PosedLocalMatrix(object, *posed)
                        : glm::scale(glm::translate(glm::mat4(1.0f), object.localPosition()) *
                                         glm::mat4_cast(object.localRotation()),
                                     object.localScale()));
    for (const auto& component : object.components()) {
      const auto* shape = dynamic_cast<const engine::Shape*>(component.get());
      if (!shape || !shape->Alive() || shape->color.a < kSeeThrough) continue;
      const glm::mat4 m = glm::translate(world, shape->offset);
      if (body) {
        // A figure of its own (the dog) is all body; a character is its body's parts.
        const bool part = posed->figure ? object.parent() && JointOf(*object.parent(), *posed) >= 0 : BodyPart(object.name());
        if (part) body->parts.push_back(CapsuleOf(m, PosedShapeSize(object, *posed, shape->size), shape->kind, object.name()));
        continue;
      }
      Solid solid{shape->kind, {}, Vec3(m[3]), {}, 0.0f, PropName(object)};
      Split(m, shape->size * 0.5f, solid.axes, solid.half);
      if (shape->kind == engine::ShapeKind::plane) solid.half.y = 0.0f;
      solid.reach = glm::length(solid.half);
      // A flat cover of the ground (grass, a path, a road, a terrace) is the ground: each figure
      // stands on its own, checked below.
      const Vec3 extent = glm::abs(solid.axes[0]) * solid.half.x + glm::abs(solid.axes[1]) * solid.half.y +
                          glm::abs(solid.axes[2]) * solid.half.z;
      if (solid.centre.y + extent.y < 0.06f || (extent.y < 0.13f && extent.x > 0.75f && extent.z > 0.75f)) continue;
      solids_.push_back(std::move(solid));
    }
    for (const SceneObject* child : object.children()) Visit(*child, world, posed, body);
  }
  // Glass and nets, as the renderer's id pass has them: they hide nothing, and nothing bumps them.
  static constexpr float kSeeThrough = 0.7f;

  // Deques: a figure met inside another's tree (a rider in the bus) keeps the outer one's in place.
  std::deque<Body> bodies_;
  std::vector<Solid> solids_;
  std::deque<PosedFigure> posings_;  // reused from frame to frame
  std::size_t used_ = 0;
};

struct Overlap {
  std::string who, whoPart, what, whatPart;  // whatPart empty: a prop or the ground
  std::string state;                        // who's controller state
  float depth;
  Vec3 at{0.0f}, whatAt{0.0f};  // where who stands; where what stands, or its centre
};

// Everything that goes deeper than the tolerance this frame, deepest pair per who and what.
std::vector<Overlap> Overlaps(const Scene& scene) {
  std::map<std::pair<std::string, std::string>, Overlap> deepest;
  auto keep = [&](Overlap o, float tolerance = kTolerance) {
    if (o.depth <= tolerance) return;
    auto [it, fresh] = deepest.try_emplace({o.who, o.what}, o);
    if (!fresh && o.depth > it->second.depth) it->second = o;
  };
  const std::deque<Body>& bodies = scene.bodies();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const Body& a = bodies[i];
    for (const Capsule& c : a.parts) {
      keep({a.name, c.part, "the ground", "", a.state,
            a.groundY - (std::min(c.a.y, c.b.y) - c.radius)},
           kGroundTolerance);
    }
    for (std::size_t j = i + 1; j < bodies.size(); ++j) {
      const Body& b = bodies[j];
      if (glm::length(a.centre - b.centre) > a.reach + b.reach) continue;
      for (const Capsule& ca : a.parts) {
        for (const Capsule& cb : b.parts) {
          const float depth = ca.radius + cb.radius - SegmentDistance(ca.a, ca.b, cb.a, cb.b);
          keep({a.name, ca.part, b.name, cb.part, a.state + "/" + b.state, depth, a.root->position(), b.root->position()});
        }
      }
    }
    for (const Solid& s : scene.solids()) {
      if (glm::length(a.centre - s.centre) > a.reach + s.reach) continue;
      for (const Capsule& c : a.parts) keep({a.name, c.part, s.name, "", a.state, Depth(c, s), a.root->position(), s.centre});
    }
  }
  std::vector<Overlap> out;
  for (auto& [key, o] : deepest) out.push_back(o);
  return out;
}

TEST(Bodies, TheCheckSeesAFigureInAnotherInAPropAndUnderTheGround) {
  crossroads::RegisterAllComponents();
  engine::World world;
  engine::ContentLoader loader(CROSSROADS_CONTENT_DIR);
  world.SetTemplateSource(&loader);
  SceneObject* bob = loader.InstantiateOrThrow(world, "actors/character.json", Vec3(0, 0, 0));
  SceneObject* ann = loader.InstantiateOrThrow(world, "actors/character.json", Vec3(0.8f, 0, 0));
  bob->SetName("Bob");
  ann->SetName("Ann");
  SceneObject& bench = world.CreateObject("Bench");
  bench.SetPosition({-3, 0, 0});
  auto& seat = bench.AddComponent<engine::Shape>();
  seat.size = {1.6f, 0.08f, 0.45f};
  seat.offset = {0, 0.45f, 0};
  world.Step(1.0f / 30.0f);

  Scene scene;
  auto found = [&] {
    scene.Collect(world);
    std::set<std::string> out;
    for (const Overlap& o : Overlaps(scene)) out.insert(o.who + " in " + o.what);
    return out;
  };
  EXPECT_EQ(found(), std::set<std::string>{}) << "two figures standing side by side";
  ann->SetPosition({0.25f, 0, 0.1f});
  EXPECT_EQ(found(), std::set<std::string>{"Bob in Ann"});
  ann->SetPosition({-3, 0, 0});
  EXPECT_EQ(found(), std::set<std::string>{"Ann in Bench"}) << "standing in the bench's seat";
  ann->SetPosition({3, -0.1f, 0});
  bob->SetPosition({0, 0, 0});
  EXPECT_EQ(found(), std::set<std::string>{}) << "the ground is where each figure stands";
  ann->GetComponentInChildren<engine::Animator>()->Play("tripping");
  for (int i = 0; i < 60; ++i) world.Step(1.0f / 30.0f);
  ann->SetPosition({3, 0, 0});
  EXPECT_EQ(found(), std::set<std::string>{}) << "a fall lies on the ground, not in it";
  // Standing with the hips a third of a metre too low: the legs go into the ground.
  ann->GetComponentInChildren<engine::Animator>()->Play("idle");
  for (int i = 0; i < 30; ++i) world.Step(1.0f / 30.0f);
  ann->Find("Model/Body/Hips")->SetLocalPosition({0, 0.6f, 0});
  const std::set<std::string> sunk = found();
  EXPECT_TRUE(sunk.contains("Ann in the ground")) << ::testing::PrintToString(sunk);
}

// A contact in level `level` (1 to 5), event `event` (-1: any), on the path `path` ("000",
// "111", "": both): `who` (a figure, "": any) touching `what` (a figure, a prop's path below the
// level's root or the start of one, or "the ground") while who's controller is in `state` ("":
// any). Either way round for two figures.
struct ContactRule {
  int level, event;
  const char* path;
  const char* who;
  const char* what;
  const char* state;
  const char* why;
};

// The contacts the story means.
const std::vector<ContactRule>& IntendedContacts() {
  static const std::vector<ContactRule> list{
      {2, 1, "", "", "Stage1/Drizzle", "", "the rain falls through everyone in the street"},
      {2, 1, "111", "Lily", "Stage1/Lily/Rain", "", "the rain that follows her as she runs off falls on her"},
      {5, -1, "", "Ice-cream seller", "Stage0/Van/Truck", "",
       "the seller stands inside his van, seen through its window; its body hides his legs"},
      // Seated, the thighs lie on the seat and slope down over its front edge to the knees.
      {4, -1, "", "", "Bus", "sitting2", "the riders sit on the bus's seats"},
      {5, 2, "000", "Eva", "Stage2/NearChair/Seat", "idle", "she sits on the chair by the hero"},
  };
  return list;
}

// The faults still to mend, and what they wait for; a play that no longer meets one says so.
const std::vector<ContactRule>& AwaitingRestaging() {
  static const std::vector<ContactRule> list{
      // Standing up, a seated figure stands where the seated clip put its hips: its legs in the seat.
      {5, 2, "111", "Eva", "Stage2/EvaChair", "", "she stands up into her chair"},
      {5, 2, "000", "Eva", "Stage2/NearChair", "", "she walks to the chair by the hero through its back and seat"},
      // The fall's landing dips a foot below the ground.
      {1, 2, "", "Thief", "the ground", "tripping", "the fall's landing"},
      // Where a walk's path or a prop placed by another's staging brings a body into a prop.
      {1, 2, "", "Thief", "Handbag", "tripping", "the bag he drops lies under his falling legs"},
      {3, 2, "111", "Hero", "Stage2/Crate", "", "the kick's swing reaches into the crate beside the hero's spot"},
      {4, 0, "000", "Passenger", "Bus", "", "he boards through the front wheel and the side: the door is ahead of his path"},
      {4, 1, "", "Old man", "Stage1/Beacon", "oldManWalk", "his arm swings through the crossing's beacon as he passes it"},
      {4, 1, "111", "Old man", "Bag", "", "he jumps back into the bag he drops"},
      {5, -1, "111", "Tom", "Hero", "", "pushed, he falls through the hero"},
      {5, 1, "", "Hero", "Stage1/Stall/Counter", "giving", "the hand held out over the counter dips into it: his spot is on his path"},
      {5, 2, "", "Eva", "Stage2/Table", "", "her forearm rests in the table top; her feet in its foot"},
      {5, 2, "", "Eva", "Waiter", "", "the waiter stands in her knees to leave the change"},
      {5, 2, "", "Waiter", "Stage2/EvaChair", "walking", "he stands in the front of her chair to leave the change"},
      {5, 2, "", "Waiter", "Stage2/NearChair", "walking", "his path grazes the chair's back"},
      {5, 2, "111", "Hero", "Stage2/Table", "giving", "the hand held out dips into the table"},
      // A thought bubble turns to the camera about its own middle: its dots swing through the head.
      {1, 2, "", "Stall keeper", "Stage2/KeeperWish", "", "the bubble's dots in her head"},
      {2, 0, "", "", "Stage0/Sam/Wish", "", "the bubble between the two kids in their heads"},
  };
  return list;
}

bool Matches(const ContactRule& c, int level, int event, const std::string& path, const Overlap& o) {
  if (c.level != level || (c.event >= 0 && c.event != event) || (*c.path && path != c.path)) return false;
  auto is = [](const std::string& name, const char* want) {
    return !*want || name == want || (name.starts_with(want) && name[std::strlen(want)] == '/');
  };
  const bool state = !*c.state || o.state == c.state || o.state.starts_with(std::string(c.state) + "/");
  return state && ((is(o.who, c.who) && is(o.what, c.what)) || (!o.whatPart.empty() && o.what == c.who && is(o.who, c.what)));
}

// One run of overlaps of who and what, frame after frame: reported once, with its deepest frame.
struct Contact {
  int event;
  std::uint64_t first, last, deepestFrame;
  Overlap deepest;
};

std::string Where(Vec3 p) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", p.x, p.y, p.z);
  return text;
}

class BodiesInPlay : public ::testing::TestWithParam<int> {};

TEST_P(BodiesInPlay, NoBodyPassesThroughAnotherAPropOrTheGround) {
  const int level = GetParam();
  constexpr int kStep = 1;  // every frame: a kick or a fall goes through in a few
  std::vector<std::string> faults;
  std::set<const ContactRule*> used;
  for (const std::vector<int>& answers : {std::vector<int>{0, 0, 0}, std::vector<int>{1, 1, 1}}) {
    const std::string path = {static_cast<char>('0' + answers[0]), static_cast<char>('0' + answers[1]),
                              static_cast<char>('0' + answers[2])};
    level_test::LevelPlay play(level - 1, answers);
    ASSERT_TRUE(play.ok());
    Scene scene;
    int event = 0;
    std::size_t seen = 0;
    double lastTime = -1.0;
    std::map<std::pair<std::string, std::string>, Contact> open;
    std::vector<Contact> runs;
    bool ended = false;
    const bool played = play.StepUntil([&] {
      for (; seen < play.records.size(); ++seen) {
        const auto& r = play.records[seen];
        if (r.value("type", "") == "level_event") event = r.value("event", event);
        if (r.value("type", "") == "analytics" && r.value("status", "") == "complete") ended = true;
      }
      engine::World& world = play.world();
      const std::uint64_t frame = world.clock().frame();
      // Still while the clock stands (the answers wait): nothing moved.
      if (ended || frame % kStep != 0 || world.clock().scaledTime() == lastTime) return ended;
      lastTime = world.clock().scaledTime();
      scene.Collect(world);
      for (const Overlap& o : Overlaps(scene)) {
        const ContactRule* rule = nullptr;
        for (const auto* list : {&IntendedContacts(), &AwaitingRestaging()}) {
          for (const ContactRule& c : *list) {
            if (!rule && Matches(c, level, event, path, o)) rule = &c;
          }
        }
        if (rule) {
          used.insert(rule);
          continue;
        }
        auto [it, fresh] = open.try_emplace({o.who, o.what}, Contact{event, frame, frame, frame, o});
        Contact& run = it->second;
        if (!fresh && run.last + kStep < frame) {
          runs.push_back(run);
          run = Contact{event, frame, frame, frame, o};
        }
        run.last = frame;
        if (o.depth > run.deepest.depth) {
          run.deepest = o;
          run.deepestFrame = frame;
        }
      }
      return false;
    });
    EXPECT_TRUE(played) << "level " << level << " answers " << path << " did not end";
    for (auto& [key, run] : open) runs.push_back(run);
    std::sort(runs.begin(), runs.end(), [](const Contact& a, const Contact& b) { return a.first < b.first; });
    for (const Contact& run : runs) {
      const Overlap& o = run.deepest;
      faults.push_back("level " + std::to_string(level) + ", answers " + path + ", event " + std::to_string(run.event) +
                       ", frames " + std::to_string(run.first) + "-" + std::to_string(run.last) + " (deepest " +
                       std::to_string(run.deepestFrame) + "): " + o.who + " " + o.whoPart + " [" + o.state + "] in " +
                       o.what + (o.whatPart.empty() ? "" : " " + o.whatPart) + " by " +
                       std::to_string(static_cast<int>(std::lround(o.depth * 100.0f))) + " cm (" + o.who + " at " +
                       Where(o.at) + ", " + o.what + " at " + Where(o.whatAt) + ")");
    }
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  if (!faults.empty()) {
    std::cout << "Restage where the characters stand, or, where the story means the contact, add it to "
                 "IntendedContacts() with its reason.\n";
  }
  for (const auto* list : {&IntendedContacts(), &AwaitingRestaging()}) {
    for (const ContactRule& c : *list) {
      if (c.level == level && !used.contains(&c))
        ADD_FAILURE() << "level " << level << ", event " << c.event << ": " << (*c.who ? c.who : "no one") << " touches "
                      << c.what << " no more: take it off "
                      << (list == &IntendedContacts() ? "IntendedContacts()" : "AwaitingRestaging()");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, BodiesInPlay, ::testing::Values(1, 2, 3, 4, 5),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace
}  // namespace render
