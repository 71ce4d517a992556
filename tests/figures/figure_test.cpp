// Figures as drawn, on the CPU: every clip of the shipped pose library rests on the ground and
// keeps the dressed figure in one piece, seated clips sit, falls lie; the posed head follows the
// pose, the look and the scale; children are about four heads tall and adults five; every look of
// the shipped content is one the looks library knows; an extra (a bystander) is drawn as the
// character and leaves no trace; and a bad looks library is refused naming the entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>  // translate
#include <nlohmann/json.hpp>

#include "app/core/session.h"
#include "engine/animator.h"
#include "engine/content.h"
#include "engine/log.h"
#include "engine/look.h"
#include "engine/shape.h"
#include "engine/world.h"
#include "render/figure.h"
#include "support/figure_libraries.h"

namespace render {
namespace {

using engine::Vec3;

const FigureLibraries& Libraries() { return test_support::ShippedFigureLibraries(); }

// The renderer's warnings logged while it lives.
struct WarningCount {
  WarningCount() {
    old = engine::Log::SetSink([this](engine::LogLevel level, std::string_view tag, std::string_view message) {
      if (level != engine::LogLevel::info && tag == "render") lines.emplace_back(message);
    });
  }
  ~WarningCount() { engine::Log::SetSink(old); }
  std::vector<std::string> lines;
  engine::Log::Sink old;
};

// A shape as drawn: a ball around it is enough to tell touching from floating apart, and its
// lowest point is exact for boxes, balls and capsules standing along their axis.
struct DrawnPart {
  std::string name;
  Vec3 centre;
  float radius;
  float lowest;
};

float ExtentY(const glm::mat4& m, Vec3 half) {
  return glm::length(Vec3(m[0].y * half.x, m[1].y * half.y, m[2].y * half.z));
}

DrawnPart Drawn(const std::string& name, engine::ShapeKind kind, const glm::mat4& m, Vec3 size) {
  const Vec3 half = size * 0.5f;
  const float scale = glm::length(Vec3(m[1]));
  DrawnPart part{name, Vec3(m[3]), glm::length(half) * scale, 0.0f};
  if (kind == engine::ShapeKind::capsule) {
    const float r = std::min(half.x, half.z);
    const float reach = std::max(half.y - r, 0.0f);
    const float ends = std::min((m * glm::vec4(0, reach, 0, 1)).y, (m * glm::vec4(0, -reach, 0, 1)).y);
    part.lowest = ends - ExtentY(m, {half.x, r, half.z});
  } else if (kind == engine::ShapeKind::sphere) {
    part.lowest = part.centre.y - ExtentY(m, half);
  } else {
    part.lowest = part.centre.y - (std::abs(m[0].y) * half.x + std::abs(m[1].y) * half.y + std::abs(m[2].y) * half.z);
  }
  return part;
}

class Figures : public ::testing::Test {
 protected:
  void SetUp() override {
    crossroads::RegisterAllComponents();
    world_.SetTemplateSource(&loader_);
  }

  engine::SceneObject& Make(const std::string& file, Vec3 at = {0, 0, 0}) {
    engine::SceneObject* character = loader_.InstantiateOrThrow(world_, file, at);
    world_.Step(1.0f / 30.0f);
    return *character;
  }
  static engine::Animator& AnimatorOf(engine::SceneObject& character) {
    return *character.GetComponentInChildren<engine::Animator>();
  }
  // Plays `state` for `seconds` from standing (long enough in the idle for a change of posture
  // from the clip before to have been drawn out).
  void Pose(engine::SceneObject& character, const std::string& state, float seconds) {
    engine::Animator& animator = AnimatorOf(character);
    animator.Play("idle");
    for (int i = 0; i < 30; ++i) world_.Step(1.0f / 30.0f);
    animator.Play(state);
    for (float t = 0.0f; t < seconds - 1e-4f; t += 1.0f / 30.0f) world_.Step(1.0f / 30.0f);
  }

  // Every shape the figure is drawn with: the template's and its items', and the look's parts.
  std::vector<DrawnPart> Parts(engine::SceneObject& character) {
    PosedFigure figure;
    engine::Animator& animator = AnimatorOf(character);
    PoseFigure(animator.object(), animator, Libraries(), figure);
    std::vector<DrawnPart> parts;
    Walk(animator.object(), figure, parts);
    return parts;
  }
  void Walk(const engine::SceneObject& object, const PosedFigure& figure, std::vector<DrawnPart>& parts) {
    if (!object.activeSelf()) return;
    const glm::mat4 world = PosedWorldMatrix(object, figure);
    if (const auto* shape = object.GetComponent<engine::Shape>()) {
      parts.push_back(Drawn(object.name(), shape->kind, glm::translate(world, shape->offset),
                            PosedShapeSize(object, figure, shape->size)));
    }
    if (const int joint = JointOf(object, figure); joint > 0 && figure.dressed) {
      for (const LookStyle* style : figure.look.styles) {
        for (const LookPart& part : style->parts) {
          if (part.joint != joint) continue;
          parts.push_back(Drawn(object.name() + " look", part.kind,
                                glm::translate(world, part.offset) * glm::mat4_cast(part.rotation), part.size));
        }
      }
    }
    for (const engine::SceneObject* child : object.children()) Walk(*child, figure, parts);
  }

  engine::World world_;
  engine::ContentLoader loader_{CROSSROADS_CONTENT_DIR};
};

// The parts that touch no other, when the figure does not hold together as one piece.
std::vector<std::string> Detached(const std::vector<DrawnPart>& parts) {
  std::vector<bool> reached(parts.size(), false);
  std::vector<std::size_t> todo = {0};
  reached[0] = true;
  while (!todo.empty()) {
    const DrawnPart& a = parts[todo.back()];
    todo.pop_back();
    for (std::size_t j = 0; j < parts.size(); ++j) {
      if (!reached[j] && glm::length(parts[j].centre - a.centre) <= a.radius + parts[j].radius + 0.02f) {
        reached[j] = true;
        todo.push_back(j);
      }
    }
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!reached[i]) out.push_back(parts[i].name);
  }
  return out;
}

float Lowest(const std::vector<DrawnPart>& parts, std::string* name = nullptr) {
  float low = 1e9f;
  for (const DrawnPart& p : parts) {
    if (p.lowest >= low) continue;
    low = p.lowest;
    if (name) *name = p.name;
  }
  return low;
}

TEST_F(Figures, EveryClipRestsOnTheGroundInOnePieceWithEverythingWorn) {
  // The player's model with a skin, all four items and its cap, and a woman in a skirt with
  // long hair: what rides the head, chest and hips must go where they go.
  engine::SceneObject& hero = Make("actors/hero.json");
  for (const char* item : {"Neck/Head/GoodHat", "GoodScarf", "GoodBackpack"}) {
    hero.Find(std::string("Model/Body/Hips/Spine/Chest/") + item)->SetActive(true);
  }
  hero.Find("Model/Body/Hips/GoodBelt")->SetActive(true);
  engine::SceneObject& woman = Make("actors/character.json", {3, 0, 0});
  auto* look = AnimatorOf(woman).object().GetComponent<engine::Look>();
  look->figure = "woman";
  look->hair = "long";
  engine::SceneObject& man = Make("actors/character.json", {-3, 0, 0});

  // Jumps and falls leave the ground for a moment; a backpack lifts whoever lies on it, which
  // the poses do not know of, so the ground is checked on the figures without one.
  const std::vector<std::string> airborne = {"cheering", "victory", "tripping", "hitAndFall"};
  for (engine::SceneObject* figure : {&hero, &woman, &man}) {
    for (const auto& [name, clip] : Libraries().poses.clips()) {
      const bool air = std::find(airborne.begin(), airborne.end(), name) != airborne.end();
      for (float t : {0.0f, clip.length * 0.3f, clip.length * 0.55f, clip.length * 0.8f, clip.length}) {
        Pose(*figure, name, t);
        const std::vector<DrawnPart> parts = Parts(*figure);
        const std::string at = figure->name() + " " + name + " at " + std::to_string(t);
        EXPECT_EQ(Detached(parts), std::vector<std::string>{}) << at << ": parts drawn apart from the body";
        if (figure == &hero) continue;
        std::string lowest;
        const float low = Lowest(parts, &lowest);
        EXPECT_GE(low, -0.04f) << at << ": sinks into the ground (" << lowest << ")";
        EXPECT_LE(low, air ? 0.25f : 0.06f) << at << ": floats above the ground";
      }
    }
  }
}

TEST_F(Figures, SeatedClipsPutTheHipsOnASeatAndFallsLieOnTheGround) {
  engine::SceneObject& bob = Make("actors/character.json");
  for (const char* state : {"sitting2", "driving"}) {
    Pose(bob, state, 1.0f);
    float pelvis = 0.0f;
    for (const DrawnPart& p : Parts(bob)) {
      if (p.name == "Pelvis") pelvis = p.lowest;
    }
    // The levels' benches, chairs and bus seats are 0.46 to 0.49 high.
    EXPECT_NEAR(pelvis, 0.48f, 0.025f) << state << ": the underside of the hips is not at seat height";
  }
  for (const char* state : {"tripping", "hitAndFall"}) {
    Pose(bob, state, 2.0f);
    const auto head = PosedHead(bob, Libraries());
    ASSERT_TRUE(head);
    EXPECT_LT(head->centre.y, 0.4f) << state;
    EXPECT_GT(glm::length(glm::vec2(head->centre.x, head->centre.z)), 1.3f) << state << ": the head is not laid out";
  }
}

// Standing up from a seat is drawn over kPostureBlend seconds, eased, whatever the controller's
// own crossfade (here none: Play cuts at once); a change that keeps the posture is drawn as the
// controller has it, and the controller's state is its own throughout.
TEST_F(Figures, AChangeOfPostureIsDrawnAsABlend) {
  engine::SceneObject& bob = Make("actors/character.json");
  engine::Animator& animator = AnimatorOf(bob);
  const auto headY = [&] { return PosedHead(bob, Libraries())->centre.y; };
  Pose(bob, "idle", 1.0f);
  const float standing = headY();
  Pose(bob, "sitting2", 1.0f);
  const float seated = headY();
  ASSERT_LT(seated, standing - 0.3f);
  animator.Play("idle");
  std::vector<float> rise;
  for (int frame = 0; frame < 45; ++frame) {
    rise.push_back(headY());
    world_.Step(1.0f / 60.0f);
  }
  EXPECT_EQ(animator.currentState(), "idle");
  EXPECT_NEAR(rise[0], seated, 0.01f) << "the first frame after the cut still sits";
  EXPECT_GT(rise[18], seated + 0.05f) << "a third of the way up after 0.3 s";
  EXPECT_LT(rise[18], standing - 0.05f);
  EXPECT_NEAR(rise[40], standing, 0.01f) << "up after kPostureBlend";
  for (std::size_t i = 1; i < rise.size(); ++i) {
    EXPECT_LT(rise[i] - rise[i - 1], 0.03f) << "frame " << i << ": the head jumps up";
  }

  // Walking on from standing keeps the posture: drawn as cut, at once.
  Pose(bob, "idle", 1.0f);
  animator.Play("walking");
  PosedFigure figure;
  PoseFigure(animator.object(), animator, Libraries(), figure);
  const render::Pose walking = Libraries().poses.Sample("walking", 0.0f);
  for (std::size_t j = 0; j < walking.rotation.size(); ++j) {
    EXPECT_GT(std::abs(glm::dot(figure.pose.rotation[j], walking.rotation[j])), 1.0f - 1e-4f) << "joint " << j;
  }
}

// A seated woman whose controller idles like everyone else's: her look draws the idle seated,
// and only that state; the controller, which the trace records, keeps its own.
TEST_F(Figures, ADrawnPoseTakesThePlaceOfItsStateOnly) {
  engine::SceneObject& eva = Make("actors/character.json");
  engine::Animator& animator = AnimatorOf(eva);
  auto* look = animator.object().GetComponent<engine::Look>();
  ASSERT_NE(look, nullptr);
  look->drawnPoses = {{"idle", "sitting2"}};
  auto pelvis = [&] {
    for (const DrawnPart& p : Parts(eva)) {
      if (p.name == "Pelvis") return p.lowest;
    }
    return -1.0f;
  };
  Pose(eva, "idle", 1.0f);
  EXPECT_EQ(animator.currentState(), "idle");
  EXPECT_NEAR(pelvis(), 0.48f, 0.025f) << "the idle is not drawn seated";
  Pose(eva, "walking", 1.0f);
  EXPECT_GT(pelvis(), 0.7f) << "a state the look does not list is drawn seated too";
}

TEST_F(Figures, ThePosedHeadFollowsThePoseTheLookAndTheScale) {
  engine::SceneObject& man = Make("actors/character.json");
  Pose(man, "idle", 0.0f);
  const HeadPlacement standing = *PosedHead(man, Libraries());
  EXPECT_NEAR(standing.centre.y, 1.73f, 0.03f);
  EXPECT_GT(standing.top().y, 1.88f);  // the hair is on top of the skull
  EXPECT_LT(standing.top().y, 1.98f);

  Pose(man, "sitting2", 1.0f);
  EXPECT_NEAR(PosedHead(man, Libraries())->centre.y, standing.centre.y - 0.32f, 0.05f);
  Pose(man, "pickingUp", 0.7f);
  const HeadPlacement bent = *PosedHead(man, Libraries());
  EXPECT_LT(bent.centre.y, standing.centre.y - 0.4f);
  EXPECT_GT(bent.centre.z, 0.3f);  // bent forward, over the feet

  // A woman is shorter; a child is scaled by the level and has a larger head for its size.
  engine::SceneObject& woman = Make("actors/character.json", {2, 0, 0});
  AnimatorOf(woman).object().GetComponent<engine::Look>()->figure = "woman";
  EXPECT_NEAR(PosedHead(woman, Libraries())->centre.y, standing.centre.y * 0.95f, 0.03f);
  engine::SceneObject& kid = Make("actors/character.json", {4, 0, 0});
  kid.SetLocalScale(Vec3(0.75f));
  AnimatorOf(kid).object().GetComponent<engine::Look>()->figure = "boy";
  const HeadPlacement child = *PosedHead(kid, Libraries());
  EXPECT_LT(child.centre.y, 1.35f);
  EXPECT_GT(child.radius, standing.radius * 0.75f * 1.1f);

  // A hat takes the cap's place and stands higher.
  engine::SceneObject& hero = Make("actors/hero.json", {6, 0, 0});
  const float capped = PosedHead(hero, Libraries())->top().y;
  hero.Find("Model/Body/Hips/Spine/Chest/Neck/Head/GoodHat")->SetActive(true);
  EXPECT_GT(PosedHead(hero, Libraries())->top().y, capped + 0.1f);
}

// A bystander of the levels is the character's model with no actor on it: drawn as the same
// figure in every pose, and it writes nothing to the trace (no start animation is played).
// A head large enough for a face to read: children about four heads tall, adults about five
// (the skull's height into the top of the skull, standing), at the scale the levels give them.
TEST_F(Figures, ChildrenAreAboutFourHeadsTallAndAdultsAboutFive) {
  struct Case {
    const char* figure;
    float scale;
    float low, high;  // heads tall
  } cases[] = {{"boy", 0.8f, 4.0f, 4.7f},     {"girl", 0.75f, 4.0f, 4.7f},   {"man", 1.0f, 4.8f, 5.6f},
               {"woman", 1.0f, 4.8f, 5.6f},   {"oldMan", 1.0f, 4.6f, 5.6f},  {"oldWoman", 1.0f, 4.6f, 5.6f}};
  float x = 0.0f;
  for (const Case& c : cases) {
    engine::SceneObject& figure = Make("actors/character.json", {x += 2.0f, 0, 0});
    figure.SetLocalScale(Vec3(c.scale));
    AnimatorOf(figure).object().GetComponent<engine::Look>()->figure = c.figure;
    Pose(figure, "idle", 0.0f);
    const HeadPlacement head = *PosedHead(figure, Libraries());
    const engine::SceneObject* skull = figure.Find("Model/Body/Hips/Spine/Chest/Neck/Head/Skull");
    ASSERT_NE(skull, nullptr);
    const float skullHeight = skull->GetComponent<engine::Shape>()->size.y * glm::length(Vec3(head.matrix[1]));
    const float heads = (head.centre.y + 0.5f * skullHeight) / skullHeight;
    EXPECT_GE(heads, c.low) << c.figure;
    EXPECT_LE(heads, c.high) << c.figure;
  }
}

TEST_F(Figures, AnExtraIsTheCharactersFigureAndLeavesNoTrace) {
  std::vector<std::string> records;
  world_.trace().AddListener([&](const nlohmann::json& r) { records.push_back(r.dump()); });
  engine::SceneObject& extra = Make("actors/extra.json");
  EXPECT_TRUE(records.empty()) << records.front();
  EXPECT_EQ(extra.GetComponentInChildren<engine::Animator>()->currentState(), "idle");
  world_.trace().ClearListeners();

  engine::SceneObject& bob = Make("actors/character.json");
  for (const char* state : {"sitting2", "cheering", "idle"}) {
    AnimatorOf(extra).Play(state);
    AnimatorOf(bob).Play(state);
    for (int frame = 0; frame < 30; ++frame) world_.Step(1.0f / 30.0f);
    const std::vector<DrawnPart> a = Parts(extra), b = Parts(bob);
    ASSERT_EQ(a.size(), b.size()) << state << ": the extra's model is no longer the character's";
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].name, b[i].name) << state;
      EXPECT_LT(glm::length(a[i].centre - b[i].centre), 1e-4f) << state << ": " << a[i].name;
    }
  }
}

TEST_F(Figures, AHatTakesThePlaceOfTheHeadwearAndSkinsLayerOverTheLook) {
  engine::SceneObject& hero = Make("actors/hero.json");
  const LookStyle* cap = Libraries().looks.FindStyle("headwear", "cap");
  auto resolved = [&] {
    PosedFigure figure;
    engine::Animator& animator = AnimatorOf(hero);
    PoseFigure(animator.object(), animator, Libraries(), figure);
    return figure.look;
  };
  ResolvedLook look = resolved();
  EXPECT_NE(std::find(look.styles.begin(), look.styles.end(), cap), look.styles.end());
  const engine::Vec4 red = look.colors[static_cast<int>(Role::top)];
  EXPECT_EQ(look.colors[static_cast<int>(Role::headwear)], red);  // the skin colours the cap

  hero.Find("Skins/Skin0")->SetActive(false);
  hero.Find("Skins/Skin1")->SetActive(true);
  look = resolved();
  EXPECT_EQ(look.kind, Libraries().looks.FindFigure("woman"));
  EXPECT_NE(look.colors[static_cast<int>(Role::top)], red);

  for (const char* hat : {"GoodHat", "BadHat"}) {
    engine::SceneObject* item = hero.Find(std::string("Model/Body/Hips/Spine/Chest/Neck/Head/") + hat);
    item->SetActive(true);
    look = resolved();
    EXPECT_EQ(std::find(look.styles.begin(), look.styles.end(), cap), look.styles.end()) << hat << " sits on the cap";
    item->SetActive(false);
  }
}

TEST_F(Figures, EveryLookOfTheShippedContentIsKnownToTheLooksLibrary) {
  WarningCount warnings;
  std::vector<std::string> files = {"actors/hero.json", "levels/event_list.json"};
  for (int n = 1; n <= 5; ++n) files.push_back("levels/level" + std::to_string(n) + ".json");
  int figures = 0;
  for (const std::string& file : files) {
    engine::SceneObject* root = loader_.InstantiateOrThrow(world_, file);
    std::vector<engine::Animator*> animators;
    root->GetComponentsInChildren(animators);
    for (engine::Animator* animator : animators) {
      if (!HoldsCharacterJoints(animator->object())) continue;
      if (const auto* look = animator->object().GetComponent<engine::Look>()) {
        for (const engine::DrawnPose& drawn : look->drawnPoses) {
          EXPECT_TRUE(animator->HasState(drawn.state)) << animator->object().Path() << ": " << drawn.state;
          EXPECT_TRUE(Libraries().poses.clips().contains(drawn.pose)) << animator->object().Path() << ": " << drawn.pose;
        }
      }
      PosedFigure figure;
      PoseFigure(animator->object(), *animator, Libraries(), figure);
      EXPECT_TRUE(figure.dressed) << animator->object().Path();
      ++figures;
    }
    root->Destroy();
    world_.Step(0.0f);
  }
  EXPECT_GT(figures, 30);
  EXPECT_EQ(warnings.lines, std::vector<std::string>{});
  for (int e = 0; e < kExpressionCount; ++e) {
    EXPECT_GE(Libraries().looks.Face(static_cast<Expression>(e)).parts.size(), 5u) << "face " << e;
  }
}

// The reveal's poses are drawn by name: one missing from the library would leave the model in
// its controller's idle, the backpack facing away from the camera, with no word said.
TEST(PoseLibrary, EveryPoseTheRevealNamesIsAClip) {
  std::ifstream in(std::string(CROSSROADS_CONTENT_DIR) + "/main.json");
  const nlohmann::json main = nlohmann::json::parse(in);
  std::vector<std::string> named;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
    if (j.is_object() && j.value("type", "") == "Upgrades") {
      for (const char* field : {"poseGood", "poseBad"}) named.push_back(j.value(field, ""));
      for (const char* field : {"takenPosesGood", "takenPosesBad"}) {
        for (const auto& pose : j.value(field, nlohmann::json::array())) named.push_back(pose.get<std::string>());
      }
    }
    if (j.is_structured()) {
      for (const auto& child : j) walk(child);
    }
  };
  walk(main);
  ASSERT_GE(named.size(), 4u) << "the reveal's Upgrades was not found in main.json";
  int clips = 0;
  for (const std::string& pose : named) {
    if (pose.empty()) continue;
    EXPECT_TRUE(Libraries().poses.clips().contains(pose)) << pose;
    ++clips;
  }
  EXPECT_GE(clips, 6) << "the verdicts' poses and the belt's and the backpack's";
}

TEST(LookLibrary, BadEntriesAreRefusedNamingThem) {
  const nlohmann::json colors = {{"skin", "#f0c8a0"}, {"hair", "#4a3020"}, {"top", "#5b7fa6"},   {"bottom", "#3a4a7a"},
                                 {"shoes", "#2a2a2a"}, {"headwear", "#333333"}, {"eyes", "#000000"}, {"mouth", "#aa3333"}};
  auto library = [&](const nlohmann::json& patch) {
    nlohmann::json root = {{"figures", {{"man", {{"hair", "short"}, {"colors", colors}}}}},
                           {"hair", {{"short", {{"parts", nlohmann::json::array()}}}}}};
    root.merge_patch(patch);
    return root;
  };
  struct Case {
    const char* patch;  // merged into a small good library
    const char* message;
  } cases[] = {
      {R"({})", ""},
      {R"({"figures": {"man": {"hair": "long"}}})", "looks: test.json: figure \"man\": no hair style \"long\""},
      {R"({"figures": {"woman": {"colors": {"skin": "#ffffff"}}}})",
       "looks: test.json: figure \"woman\": `colors` needs \"hair\""},
      {R"({"hair": {"short": {"parts": [{"on": "tail", "kind": "sphere", "color": "hair"}]}}})",
       "looks: test.json: hair \"short\": parts[0]: `on` must name a joint"},
      {R"({"hair": {"short": {"parts": [{"on": "head", "kind": "sphere", "color": "gold"}]}}})",
       "looks: test.json: hair \"short\": parts[0]: `color`: unknown colour role \"gold\""},
      {R"({"figures": {"man": {"height": 3}}})", "looks: test.json: figure \"man\": `height` must be a number from"},
      {R"({"hair": {"short": {"parts": [{"on": "head", "kind": "box", "color": "hair", "blink": true, "lid": true}]}}})",
       "looks: test.json: hair \"short\": parts[0]: a part is `blink` (shown while the eyes are open) or `lid`"},
      {R"({"expressions": {"cheering": "joyful"}})", "looks: test.json: expressions: \"cheering\" must be one of"},
      {R"({"hair": {"short": {"parts": [{"on": "head", "kind": "box", "color": "hair", "size": [0.1, 0, 0.1]}]}}})",
       "looks: test.json: hair \"short\": parts[0]: `size` must be [x, y, z] sizes above 0 and at most 4, got [0.1,0,0.1]"},
      {R"({"hair": {"short": {"parts": [{"on": "head", "kind": "box", "color": "hair", "offset": [0, 1e30, 0]}]}}})",
       "looks: test.json: hair \"short\": parts[0]: `offset` must be [x, y, z] offsets from -4 to 4, got [0,1e+30,0]"},
      {R"({"hair": {"short": {"parts": [{"on": "head", "kind": "box", "color": "hair", "rotation": [0, -400, 0]}]}}})",
       "looks: test.json: hair \"short\": parts[0]: `rotation` must be [x, y, z] degrees from -360 to 360"},
      {R"({"figures": {"man": {"extras": ["a","b","c","d","e","f","g","h","i","j","k","l","m","n","o","p","q"]}}})",
       "looks: test.json: figure \"man\": `extras`: 17 extras, at most 16"},
  };
  for (const Case& c : cases) {
    LookLibrary looks;
    std::string error;
    const bool ok = looks.LoadJson(library(nlohmann::json::parse(c.patch)), "test.json", &error);
    EXPECT_EQ(ok, std::string(c.message).empty()) << c.patch << ": " << error;
    EXPECT_TRUE(error.starts_with(c.message)) << error;
  }
}

// The counts a library may hold: parts in one style, parts and styles in all, figure kinds. One
// past each bound is refused, naming where it was crossed; at the bound the library loads.
TEST(LookLibrary, CountsAreBounded) {
  const nlohmann::json colors = {{"skin", "#f0c8a0"}, {"hair", "#4a3020"}, {"top", "#5b7fa6"},   {"bottom", "#3a4a7a"},
                                 {"shoes", "#2a2a2a"}, {"headwear", "#333333"}, {"eyes", "#000000"}, {"mouth", "#aa3333"}};
  const nlohmann::json part = {{"on", "head"}, {"kind", "sphere"}, {"color", "hair"}};
  const auto parts = [&](std::size_t n) { return nlohmann::json{{"parts", nlohmann::json(std::vector(n, part))}}; };
  // `styles` extras styles of `each` parts, and `kinds` figure kinds.
  const auto library = [&](std::size_t styles, std::size_t each, std::size_t kinds) {
    nlohmann::json root = {{"extras", nlohmann::json::object()}, {"figures", nlohmann::json::object()}};
    for (std::size_t i = 0; i < styles; ++i) root["extras"]["s" + std::to_string(1000 + i)] = parts(each);
    for (std::size_t i = 0; i < kinds; ++i) root["figures"]["k" + std::to_string(i)] = {{"colors", colors}};
    return root;
  };
  struct Case {
    nlohmann::json root;
    const char* message;  // "" loads
  } cases[] = {
      {library(1, kMaxPartsPerStyle, 1), ""},
      {library(1, kMaxPartsPerStyle + 1, 1), "looks: test.json: extras \"s1000\": `parts`: 65 parts, at most 64 in a style"},
      {library(kMaxParts / kMaxPartsPerStyle, kMaxPartsPerStyle, 1), ""},
      {library(kMaxParts / kMaxPartsPerStyle + 1, kMaxPartsPerStyle, 1),
       "looks: test.json: extras \"s1032\": `parts`: the styles and faces hold more than 2048 parts together"},
      {library(kMaxStyles, 0, 1), ""},
      {library(kMaxStyles + 1, 0, 1), "looks: test.json: extras \"s1256\": one style too many: the styles and faces are "
                                      "at most 256 together"},
      {library(0, 0, kMaxFigureKinds + 1), "looks: test.json: `figures`: 65 figure kinds, at most 64"},
  };
  for (const Case& c : cases) {
    LookLibrary looks;
    std::string error;
    EXPECT_EQ(looks.LoadJson(c.root, "test.json", &error), std::string(c.message).empty()) << error;
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
}  // namespace render
