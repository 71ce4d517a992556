// The 3D scene: every shown object's Shapes, one instanced draw call per shape kind (draw calls
// are what costs on a software rasteriser), lit by one sun and a sky/ground ambient, seen from
// the World's main camera, with a soft blob shadow under each posed character.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/math.h"
#include "render/gl.h"
#include "render/poses.h"
#include "render/viewport.h"

namespace engine {
class FigureView;
class SceneObject;
class World;
}  // namespace engine

namespace render {

struct SceneStats {
  int drawCalls = 0;
  int instances = 0;
  int characters = 0;
};

class SceneRenderer {
 public:
  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  bool Init(GlDialect dialect, std::string* error);
  // Clears the viewport to the sky and draws the world; poses come from `poses`.
  void Draw(engine::World& world, const PoseLibrary& poses, const Viewport& viewport);
  const SceneStats& stats() const { return stats_; }
  // A portrait: the view's figure alone, into the window pixels (x, y, width, height; GL's
  // bottom-left origin), over what is there (only the depth is cleared).
  void DrawFigure(const engine::FigureView& view, const PoseLibrary& poses, int x, int y, int width, int height);

  static constexpr int kKinds = 5;  // engine::ShapeKind values

  // One shape to draw: the object's world matrix times the shape's offset, the shape's size
  // (applied in the shader, so capsules keep round ends) and its colour.
  struct Instance {
    glm::mat4 model;
    engine::Vec4 size;
    engine::Vec4 color;
  };
  struct Blob {
    engine::Vec4 placeAndRadius;  // ground point under the character, radius
  };

 private:
  struct Mesh {
    GLuint vao = 0, vertices = 0, indices = 0, instances = 0;
    GLsizei indexCount = 0;
    std::size_t instanceCapacity = 0;
  };
  // The pose of the character being walked, with the ground its shadow lies on.
  struct Posing {
    Pose pose;
    const Figure* figure = nullptr;  // nullptr: the character template's joints
    float groundY = 0.0f;
    float radius = 0.4f;
  };
  void Visit(const engine::SceneObject& object, const glm::mat4& parent, const Posing* posing,
             const PoseLibrary& poses);
  void Upload(Mesh& mesh, const std::vector<Instance>& instances);
  // Draws the collected instances and shadows through `viewProj`.
  void Render(const glm::mat4& viewProj, const engine::Vec3& eyePos, float farClip);
  // Shown for drawing: the object's own flag, or what the portrait being drawn says.
  bool Shown(const engine::SceneObject& object) const;
  const engine::FigureView* portrait_ = nullptr;

  GLuint program_ = 0;
  GLint uViewProj_ = -1, uCapsule_ = -1, uSunDir_ = -1, uSunColor_ = -1, uSky_ = -1, uGround_ = -1,
        uCameraPos_ = -1, uFogColor_ = -1, uFog_ = -1;
  GLuint blobProgram_ = 0;
  GLint uBlobViewProj_ = -1;
  std::array<Mesh, kKinds> meshes_{};
  Mesh blobMesh_{};
  std::array<std::vector<Instance>, kKinds> opaque_;
  std::array<std::vector<Instance>, kKinds> transparent_;
  std::vector<Blob> blobs_;
  SceneStats stats_;
};

}  // namespace render
