// The 3D scene: every shown object's Shapes, instanced by shape kind (few draw calls, front to
// back: on a software rasteriser the pixels shaded are what costs; small balls and capsules
// from coarser meshes), lit by one sun and a sky/ground ambient, seen from the World's main
// camera, with a soft blob shadow under each posed character. Characters are posed,
// proportioned and dressed by their looks (render/figure.h), with faces that follow their
// animation state, and ringed by a dark outline (docs/art.md); what floats over a head
// (reactions, speech bubbles) is drawn clear of the head as posed, one reaction per head.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/shape.h"
#include "render/figure.h"
#include "render/gl.h"
#include "render/poses.h"
#include "render/viewport.h"

namespace engine {
class FigureView;
class SceneObject;
class World;
}  // namespace engine

namespace render {

// What a frontend's view asks to be drawn differently from the world as it stands: drawing
// only, so the world, and every frontend's frames, stay as they are.
struct Staging {
  bool reactions = true;  // false: no reaction (emoji) over any head
  // A figure (the object with its Animator) drawn in `pose`, `poseTime` seconds in, in place of
  // its controller's state; nullptr: none.
  const engine::SceneObject* posed = nullptr;
  std::string pose;
  float poseTime = 0.0f;
  // Every dressed figure's face in this expression, eyes open or shut, in place of what its
  // state and the clock give (a cast sheet's rows); nullopt: as they give.
  std::optional<Expression> face;
  std::optional<bool> eyesShut;
};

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
  // Clears the viewport to the sky and draws the world; poses and looks come from `figures`.
  // Its colours are times `dim` (a fade folded in; at 0 only the clear is drawn).
  void Draw(engine::World& world, const FigureLibraries& figures, const Viewport& viewport, float dim = 1.0f);
  // The staging of the frames drawn next.
  void SetStaging(const Staging& staging) { staging_ = staging; }
  const Staging& staging() const { return staging_; }
  // The dim of the portraits drawn next.
  void SetDim(float dim) { dim_ = dim; }
  const SceneStats& stats() const { return stats_; }
  // A portrait: the view's figure alone, in the view's pose, into the window pixels (x, y,
  // width, height; GL's bottom-left origin), over what is there (only the depth is cleared).
  void DrawFigure(const engine::FigureView& view, const FigureLibraries& figures, int x, int y, int width,
                  int height);

  // What floats over heads, as the last frame drew it: the object and its drawn world matrix
  // (reactions left undrawn under a newer one are not listed).
  struct DrawnFloating {
    const engine::SceneObject* object = nullptr;
    glm::mat4 world{1.0f};
  };
  const std::vector<DrawnFloating>& drawnFloating() const { return drawnFloating_; }
  // A world point in the last frame's window pixels (rows from the top), or nullopt when it lies
  // behind the camera.
  std::optional<engine::Vec2> WindowPointOf(const engine::Vec3& world) const;

  // The object-id pass: what each pixel of the picture shows. Every shown shape (the look's
  // parts and the face with the joint they ride) is drawn flat in the id of the object it
  // belongs to, with depth, through the main camera at the aspect of a canvas `canvasWidth` x
  // `canvasHeight` pixels, into an offscreen target; shapes more see-through than
  // kSeeThrough (glass, nets) hide nothing and are left out. `margin` widens the target by
  // that share of the canvas on every side, at the same scale, so that what lies off the
  // canvas is counted too; `only`, when given, draws just the shapes of the objects it
  // accepts (an object alone, hidden by nothing). Leaves the framebuffer, viewport and what the
  // last frame drew (its floating reactions, its projection) as they were.
  struct IdPicture {
    int width = 0, height = 0;               // the target, pixels
    int canvasX = 0, canvasY = 0;            // the canvas's top-left corner in it
    int canvasWidth = 0, canvasHeight = 0;
    std::vector<const engine::SceneObject*> sources;  // an id's object: sources[id - 1]
    std::vector<std::uint32_t> ids;                   // rows from the top; 0: nothing drawn
    const engine::SceneObject* At(int x, int y) const {
      const std::uint32_t id = ids[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
      return id == 0 || id > sources.size() ? nullptr : sources[id - 1];
    }
  };
  static constexpr float kSeeThrough = 0.7f;
  using IdFilter = std::function<bool(const engine::SceneObject&)>;
  bool DrawIds(engine::World& world, const FigureLibraries& figures, int canvasWidth, int canvasHeight, float margin,
               const IdFilter* only, IdPicture& out, std::string* error = nullptr);

  static constexpr int kKinds = 5;  // engine::ShapeKind values
  // The meshes: one per kind, then coarser ones for small balls and capsules (and for the
  // outline's hulls).
  static constexpr int kCoarseSphere = 5, kCoarseCapsule = 6, kMeshes = 7;
  static constexpr bool IsCapsule(int mesh) {
    return mesh == static_cast<int>(engine::ShapeKind::capsule) || mesh == kCoarseCapsule;
  }

  // One shape to draw: the object's world matrix times the shape's offset, the shape's size
  // (applied in the shader, so capsules keep round ends) and its colour.
  struct Instance {
    glm::mat4 model;
    engine::Vec4 size;
    engine::Vec4 color;
  };
  // Orders `list` for drawing from `eye`: the small instances nearest first, then the large
  // ones (more than kLargeRadius across from centre to corner) nearest first; returns how many
  // are small. Uses each instance's size.w, which the shader does not read, as the key.
  static constexpr float kLargeRadius = 2.0f;
  static std::size_t SortFrontToBack(std::vector<Instance>& list, const engine::Vec3& eye);

  struct Blob {
    engine::Vec4 placeAndRadius;  // ground point under the character, radius
  };

 private:
  struct Mesh {
    GLuint vao = 0, vertices = 0, indices = 0, instances = 0;
    GLsizei indexCount = 0;
    std::size_t instanceCapacity = 0;
  };
  // A figure being walked: its pose and look, the ground its shadow lies on, and where its head
  // was drawn (for what floats over it).
  struct Posing {
    PosedFigure posed;
    float groundY = 0.0f;
    float radius = 0.4f;
    const engine::SceneObject* head = nullptr;
    HeadPlacement headPlacement;
  };
  // Something drawn over a head, met during the walk and drawn after it.
  struct Floating {
    const engine::SceneObject* object = nullptr;
    glm::mat4 world{1.0f};
    const Posing* owner = nullptr;
  };
  void Visit(const engine::SceneObject& object, const glm::mat4& parent, Posing* posing);
  void AddShapes(const engine::SceneObject& object, const glm::mat4& world, const Posing* posing);
  void AddLookParts(const Posing& posing, int joint, const glm::mat4& world);
  // `outline`: a figure's shape, which also gets the dark outline.
  void AddInstance(engine::ShapeKind kind, const glm::mat4& model, engine::Vec3 size, engine::Vec4 color,
                   bool outline = false);
  Posing& NewPosing();
  const Posing* OwnerOf(const Floating& floating);
  void DrawFloating();
  void Upload(Mesh& mesh, const std::vector<Instance>& instances);
  // Points the bound mesh's instance attributes at `first` of the uploaded instances.
  void PointInstances(std::size_t first);
  // Draws the collected instances and shadows through `viewProj`.
  // `outline`: the figures' outline width in world units per unit of distance from the eye.
  void Render(const glm::mat4& viewProj, const engine::Vec3& eyePos, float farClip, float outline);
  // Empties what the last Collect gathered (the draw lists, blobs, reactions, posed figures).
  void ClearCollected();
  // Collects the shapes of the world's shown objects into the instance lists.
  void Collect(engine::World& world);
  // The id pass's program and target, made when first asked for.
  bool PrepareIds(int width, int height, std::string* error);
  // Shown for drawing: the object's own flag, or what the portrait being drawn says.
  bool Shown(const engine::SceneObject& object) const;
  const engine::FigureView* portrait_ = nullptr;
  const std::function<bool(const engine::SceneObject&)> shown_ = [this](const engine::SceneObject& o) {
    return Shown(o);
  };

  Staging staging_;
  const FigureLibraries* libraries_ = nullptr;
  std::vector<std::unique_ptr<Posing>> posings_;  // reused from frame to frame
  std::size_t posingCount_ = 0;
  std::vector<Floating> floating_;
  std::vector<const Posing*> owners_;  // of floating_, by index
  std::vector<DrawnFloating> drawnFloating_;
  glm::mat4 viewProj_{1.0f};
  Viewport viewport_{};
  // A reaction spawned as a root belongs to the character it was spawned over, for its life.
  std::vector<std::pair<engine::Ref<engine::SceneObject>, engine::Ref<engine::SceneObject>>> floatingOwners_;

  // While a frame collects: the eye and the canvas units across of a unit at a distance of one,
  // which pick the coarse meshes for what shows small (0: by size alone, as for the id pass).
  engine::Vec3 lodEye_{0.0f};
  float lodUnits_ = 0.0f;

  GlDialect dialect_ = GlDialect::core33;
  // The id pass: on while it collects; the object whose shapes are being added, and the ids
  // given out so far.
  bool idPass_ = false;
  const IdFilter* idOnly_ = nullptr;
  const engine::SceneObject* idSource_ = nullptr;
  std::vector<const engine::SceneObject*>* idSources_ = nullptr;
  GLuint idProgram_ = 0, idFramebuffer_ = 0, idColor_ = 0, idDepth_ = 0;
  GLint uIdViewProj_ = -1, uIdCapsule_ = -1;
  int idWidth_ = 0, idHeight_ = 0;

  GLuint program_ = 0;
  float dim_ = 1.0f;
  GLint uDim_ = -1;
  GLint uViewProj_ = -1, uCapsule_ = -1, uTwoSided_ = -1, uSunDir_ = -1, uSunColor_ = -1, uSky_ = -1, uGround_ = -1,
        uCameraPos_ = -1, uFogColor_ = -1, uFog_ = -1;
  GLuint outlineProgram_ = 0;
  GLint uOutlineViewProj_ = -1, uOutlineCapsule_ = -1, uOutlineCameraPos_ = -1, uOutlineWidth_ = -1,
        uOutlineDim_ = -1, uOutlineCircumscribe_ = -1;
  GLuint blobProgram_ = 0;
  GLint uBlobViewProj_ = -1;
  std::array<Mesh, kMeshes> meshes_{};
  Mesh blobMesh_{};
  std::array<std::vector<Instance>, kMeshes> opaque_;
  std::array<std::vector<Instance>, kMeshes> transparent_;
  std::array<std::vector<Instance>, kMeshes> outlined_;  // figures' opaque shapes, again
  std::vector<Blob> blobs_;
  SceneStats stats_;
};

}  // namespace render
