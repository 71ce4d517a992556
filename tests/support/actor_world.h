// A tiny world for the actor and camera tests: characters built in code with the content's
// character controller, paths from point lists, a camera rig, and captures of the log and the
// trace.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actors/character.h"
#include "actors/path_way.h"
#include "camera/cam.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/world.h"

namespace actors_test {

// Every error line logged while it lives.
class ErrorCapture {
 public:
  ErrorCapture() {
    old_ = engine::Log::SetSink([this](engine::LogLevel level, std::string_view tag, std::string_view message) {
      if (level == engine::LogLevel::error) lines.push_back(std::string(tag) + ": " + std::string(message));
    });
  }
  ~ErrorCapture() { engine::Log::SetSink(old_); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  std::vector<std::string> lines;

 private:
  engine::Log::Sink old_;
};

inline const nlohmann::json& CharacterController() {
  static const nlohmann::json controller = [] {
    std::ifstream in(CROSSROADS_CONTENT_DIR "/animators/character.json");
    return nlohmann::json::parse(in);
  }();
  return controller;
}

class ActorWorld : public ::testing::Test {
 public:
  ActorWorld() {
    world.trace().AddListener([this](const nlohmann::json& record) { trace.push_back(record); });
  }

  // A character at `pos` facing +z, its controller on a "Model" child as in the template.
  crossroads::Character& MakeCharacter(const std::string& name, engine::Vec3 pos = {0, 0, 0}) {
    engine::SceneObject& body = world.CreateObject(name);
    body.SetPosition(pos);
    engine::SceneObject& model = world.CreateObject("Model", &body);
    model.AddComponent<engine::Animator>().SetController(CharacterController(), "animators/character.json");
    return body.AddComponent<crossroads::Character>();
  }

  crossroads::PathWay& MakePath(const std::string& name, const std::vector<engine::Vec3>& points) {
    engine::SceneObject& route = world.CreateObject(name);
    for (std::size_t i = 0; i < points.size(); ++i) {
      world.CreateObject("P" + std::to_string(i), &route).SetPosition(points[i]);
    }
    return route.AddComponent<crossroads::PathWay>();
  }

  // The rig on the main camera's object, at `pos` facing +z.
  crossroads::Cam& MakeCam(engine::Vec3 pos = {0, 0, 0}) {
    engine::SceneObject& object = world.CreateObject("Main Camera");
    object.SetPosition(pos);
    object.AddComponent<engine::Camera>();
    return object.AddComponent<crossroads::Cam>();
  }

  void Step(float dt, int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Step(dt);
  }

  std::vector<nlohmann::json> Records(const std::string& type) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : trace) {
      if (r["type"] == type) out.push_back(r);
    }
    return out;
  }

  engine::World world;
  std::vector<nlohmann::json> trace;
};

}  // namespace actors_test

// Vector comparison with a tolerance, naming both vectors on failure.
#define EXPECT_VEC3_NEAR(actual, expected, tol)                                           \
  do {                                                                                    \
    const engine::Vec3 a_ = (actual), e_ = (expected);                                    \
    EXPECT_LE(glm::length(a_ - e_), (tol)) << "actual (" << a_.x << ", " << a_.y << ", " \
                                           << a_.z << "), expected (" << e_.x << ", "     \
                                           << e_.y << ", " << e_.z << ")";                \
  } while (0)
