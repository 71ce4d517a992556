// The character template drawn in a GL context: each gait and a one-shot change the picture against
// standing, a figure is outlined and its eyes open and shut, drawing never writes the joints of the
// game world (windowed and headless runs stay the same), and reactions show above the head as
// posed, one at a time. Skips when no GL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/core/session.h"
#include "app/window/gl_window.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/content.h"
#include "engine/shape.h"
#include "engine/world.h"
#include "render/figure.h"
#include "render/renderer.h"

namespace render {
namespace {

constexpr int kWidth = 360, kHeight = 640;

class PosedCharacter : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    if (!window_.Open("test", kWidth, kHeight, false, false, false, false, &error)) GTEST_SKIP() << error;
    {
      const crossroads::DriverAllocations driver;  // the shader compiler keeps its own
      ASSERT_TRUE(renderer_.Init(window_.dialect(), CROSSROADS_CONTENT_DIR, &error)) << error;
    }
    crossroads::RegisterAllComponents();
    world_.SetTemplateSource(&loader_);
    auto& ground = world_.CreateObject("Ground");
    auto& plane = ground.AddComponent<engine::Shape>();
    plane.kind = engine::ShapeKind::plane;
    plane.size = {20, 1, 20};
    auto& eye = world_.CreateObject("Eye");
    eye.SetPosition({0, 1.0f, -3.6f});
    eye.AddComponent<engine::Camera>().fieldOfView = 50;
    // Side on, so that swinging limbs sweep across the picture.
    character_ = loader_.InstantiateOrThrow(world_, "actors/character.json", engine::Vec3{0, 0, 0});
    character_->SetRotation(engine::Euler(0, 90, 0));
    animator_ = character_->GetComponentInChildren<engine::Animator>();
    ASSERT_NE(animator_, nullptr);
    world_.Step(1.0f / 60.0f);
  }

  std::vector<std::uint8_t> Picture(const std::string& state, float seconds) {
    animator_->Play(state);
    for (float t = 0.0f; t < seconds; t += 1.0f / 60.0f) world_.Step(1.0f / 60.0f);
    {
      const crossroads::DriverAllocations driver;  // the rasteriser builds its code as it draws
      renderer_.Draw(world_, kWidth, kHeight);
    }
    return Renderer::ReadPixels(kWidth, kHeight);
  }
  // The pixel (RGB) at a world point as the last frame drew it.
  std::array<int, 3> PixelAt(const std::vector<std::uint8_t>& picture, engine::Vec3 world) const {
    const auto at = renderer_.scene().WindowPointOf(world);
    EXPECT_TRUE(at.has_value());
    const int x = std::clamp(static_cast<int>(at->x), 0, kWidth - 1);
    const int y = std::clamp(static_cast<int>(at->y), 0, kHeight - 1);
    const std::uint8_t* p = &picture[(static_cast<std::size_t>(y) * kWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
  static double Changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
      changed += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 60;
    }
    return static_cast<double>(changed) / static_cast<double>(a.size() / 4);
  }

  crossroads::GlWindow window_;
  Renderer renderer_;
  engine::World world_;
  engine::ContentLoader loader_{CROSSROADS_CONTENT_DIR};
  engine::SceneObject* character_ = nullptr;
  engine::Animator* animator_ = nullptr;
};

TEST_F(PosedCharacter, GaitsAndOneShotsLookDifferentFromStanding) {
  const std::vector<std::uint8_t> standing = Picture("idle", 0.5f);
  struct Case {
    const char* state;
    float at;  // seconds into the state: mid-stride, mid-action
  } cases[] = {{"walking", 0.5f},          {"sadRun", 0.5f},   {"runningWithBag", 0.5f}, {"oldManWalk", 0.5f},
               {"treadmillRunning", 0.5f}, {"cheering", 0.8f}, {"hitAndFall", 1.5f}};
  // Standing again is the yardstick: the comparison itself sees no change there.
  const double still = Changed(standing, Picture("idle", 0.5f));
  for (const Case& c : cases) {
    Picture("idle", 0.5f);  // back to standing between cases
    EXPECT_GT(Changed(standing, Picture(c.state, c.at)), 0.03) << c.state << " looks like standing";
  }
  EXPECT_LT(still, 0.01);
}

TEST_F(PosedCharacter, DrawingLeavesTheJointsOfTheWorldAlone) {
  engine::SceneObject* leg = character_->Find("Model/Body/Hips/LegL");
  ASSERT_NE(leg, nullptr);
  const engine::Quat before = leg->localRotation();
  Picture("walking", 0.4f);
  EXPECT_EQ(leg->localRotation(), before);
  EXPECT_EQ(renderer_.sceneStats().characters, 1);
}

// A figure other than the character (the stray dog, built as the level builds it): its
// controller's clips swing its own joints in the picture, and the world's joints stay put.
TEST_F(PosedCharacter, AFigurePosesItsOwnJointsFromItsControllersClips) {
  character_->SetActive(false);
  engine::SceneObject& dog = world_.CreateObject("Dog");
  dog.SetRotation(engine::Euler(0, 90, 0));
  auto& dogAnimator = dog.AddComponent<engine::Animator>();
  dogAnimator.controller.path = "animators/dog.json";
  ASSERT_TRUE(dogAnimator.SetController(loader_.Load("animators/dog.json"), "animators/dog.json"));
  auto part = [&](const char* name, engine::SceneObject& parent, engine::Vec3 at, engine::Vec3 size,
                  engine::Vec3 offset) -> engine::SceneObject& {
    engine::SceneObject& object = world_.CreateObject(name, &parent);
    object.SetLocalPosition(at);
    auto& shape = object.AddComponent<engine::Shape>();
    shape.size = size;
    shape.offset = offset;
    shape.color = {0.6f, 0.3f, 0.2f, 1.0f};
    return object;
  };
  part("Body", dog, {0, 0.45f, 0}, {0.34f, 0.3f, 0.75f}, {0, 0, 0});
  part("Head", dog, {0, 0.55f, 0.32f}, {0.28f, 0.26f, 0.28f}, {0, 0.07f, 0.1f});
  for (const auto& [name, x, z] : {std::tuple{"LegFL", -0.11f, 0.27f}, std::tuple{"LegFR", 0.11f, 0.27f},
                                   std::tuple{"LegBL", -0.11f, -0.27f}, std::tuple{"LegBR", 0.11f, -0.27f}}) {
    part(name, dog, {x, 0.32f, z}, {0.09f, 0.32f, 0.09f}, {0, -0.16f, 0});
  }
  animator_ = &dogAnimator;
  const std::vector<std::uint8_t> idle = Picture("idle", 0.5f);
  EXPECT_EQ(renderer_.sceneStats().characters, 1);
  const engine::Quat legBefore = dog.Find("LegFL")->localRotation();
  for (const auto& [state, at] : {std::pair{"run", 0.2f}, std::pair{"eat", 0.4f}}) {
    Picture("idle", 0.5f);
    EXPECT_GT(Changed(idle, Picture(state, at)), 0.005) << state << " looks like idle";
  }
  EXPECT_EQ(dog.Find("LegFL")->localRotation(), legBefore);
}

// A figure is ringed by a dark line against the sky, and its eyes show whites that the lids
// hide while they are shut.
TEST_F(PosedCharacter, AFigureIsOutlinedAndItsEyesOpenAndShut) {
  character_->SetRotation(engine::Euler(0, 180, 0));  // facing the camera
  Staging staging;
  staging.eyesShut = false;
  renderer_.SetStaging(staging);
  const std::vector<std::uint8_t> open = Picture("idle", 0.5f);
  const HeadPlacement head = *PosedHead(*character_, renderer_.figures());
  const auto centre = renderer_.scene().WindowPointOf(head.centre);
  const auto corner = renderer_.scene().WindowPointOf(head.centre + engine::Vec3{0.2f, 0.2f, 0.0f});
  ASSERT_TRUE(centre && corner);
  const int row = static_cast<int>(centre->y);
  auto at = [&](const std::vector<std::uint8_t>& picture, int x, int y) {
    const std::uint8_t* p = &picture[(static_cast<std::size_t>(y) * kWidth + x) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Across the skull's middle from the left edge: sky, then the outline, then skin.
  const std::array<int, 3> sky = at(open, 0, row);
  int edge = 0;
  while (edge < kWidth / 2 && at(open, edge, row) == sky) ++edge;
  ASSERT_LT(edge, kWidth / 2) << "no head on its row";
  const std::array<int, 3> rim = at(open, edge, row);
  EXPECT_LT(std::max({rim[0], rim[1], rim[2]}), 90) << "the head's edge is not dark: " << rim[0] << "," << rim[1]
                                                     << "," << rim[2];
  const std::array<int, 3> skin = at(open, static_cast<int>(centre->x), row);
  EXPECT_GT(skin[0], 150) << "the face is not lit";

  auto whites = [&](const std::vector<std::uint8_t>& picture) {
    int count = 0;
    const int half = static_cast<int>(std::abs(corner->x - centre->x));
    for (int y = row - half; y <= row + half; ++y) {
      for (int x = static_cast<int>(centre->x) - half; x <= static_cast<int>(centre->x) + half; ++x) {
        const auto c = at(picture, std::clamp(x, 0, kWidth - 1), std::clamp(y, 0, kHeight - 1));
        count += std::min({c[0], c[1], c[2]}) > 225;
      }
    }
    return count;
  };
  EXPECT_GE(whites(open), 6) << "no whites in the eyes";
  staging.eyesShut = true;
  renderer_.SetStaging(staging);
  EXPECT_EQ(whites(Picture("idle", 0.5f)), 0) << "the lids leave the whites showing";
  renderer_.SetStaging({});
}

// Game.EmojiHappy spawns a reaction 2 units over a character's feet, whatever the character
// does; it is drawn clear above the head as posed (standing, sitting, cheering), and when a
// second one comes over the same head only the newer shows.
TEST_F(PosedCharacter, ReactionsShowAboveTheHeadOneAtATime) {
  character_->SetRotation(engine::Euler(0, 180, 0));  // facing the camera
  const engine::Vec3 over = character_->position() + engine::Vec3{0, 2, 0};
  engine::SceneObject* happy = loader_.InstantiateOrThrow(world_, "actors/emoji_happy.json", over);
  for (const auto& [state, at] : {std::pair{"idle", 0.5f}, std::pair{"sitting2", 1.0f}, std::pair{"cheering", 0.25f}}) {
    const std::vector<std::uint8_t> picture = Picture(state, at);
    const auto& drawn = renderer_.scene().drawnFloating();
    ASSERT_EQ(drawn.size(), 1u) << state;
    const HeadPlacement head = *PosedHead(*character_, renderer_.figures());
    const engine::Vec3 centre(drawn[0].world[3]);
    EXPECT_GT(centre.y - 0.2f, head.top().y) << state << ": the reaction reaches into the head";
    const auto face = PixelAt(picture, centre);  // the yellow disc
    EXPECT_TRUE(face[0] > 130 && face[1] > 100 && face[2] + 80 < face[0]) << state << ": " << face[0] << "," << face[1] << "," << face[2];
    const auto skull = PixelAt(picture, head.centre);  // skin, with no emoji over it
    EXPECT_FALSE(skull[0] > 130 && skull[1] > 100 && skull[2] + 80 < skull[0]) << state << ": the reaction covers the face";
  }
  engine::SceneObject* sad = loader_.InstantiateOrThrow(world_, "actors/emoji_sad.json", over);
  const std::vector<std::uint8_t> picture = Picture("sitting2", 0.5f);
  const auto& drawn = renderer_.scene().drawnFloating();
  ASSERT_EQ(drawn.size(), 1u) << "two reactions drawn on one head";
  EXPECT_EQ(drawn[0].object, sad);
  const auto face = PixelAt(picture, engine::Vec3(drawn[0].world[3]) + engine::Vec3{0.12f, 0, 0});
  EXPECT_GT(face[2], face[0] + 20) << "the newer, blue-tinted sad face should show";
  EXPECT_TRUE(happy->Alive());  // only the drawing leaves it out
}

// A reaction spawned over a character that then runs on (the woman fleeing the rain) stays over
// its head, not over the spot where it was spawned.
TEST_F(PosedCharacter, ASpawnedReactionFollowsTheCharacterOn) {
  engine::SceneObject* sad =
      loader_.InstantiateOrThrow(world_, "actors/emoji_sad.json", character_->position() + engine::Vec3{0, 2, 0});
  Picture("idle", 0.1f);  // drawn once where it was spawned, which makes the character its owner
  character_->SetPosition(character_->position() + engine::Vec3{1.5f, 0, 0.5f});
  Picture("runningWithBag", 0.2f);
  const auto& drawn = renderer_.scene().drawnFloating();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].object, sad);
  const HeadPlacement head = *PosedHead(*character_, renderer_.figures());
  const engine::Vec3 centre(drawn[0].world[3]);
  EXPECT_NEAR(centre.x, head.top().x, 0.05f);
  EXPECT_NEAR(centre.z, head.top().z, 0.05f);
  EXPECT_GT(centre.y, head.top().y);
}

}  // namespace
}  // namespace render
