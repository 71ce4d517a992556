// Scene drawing: unit meshes per shape kind, per-frame instance lists, a lit shader.
#include "render/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>  // perspectiveLH_NO, lookAtLH, translate, scale
#include <glm/gtc/type_ptr.hpp>          // value_ptr for uniforms

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/look.h"
#include "engine/scene_object.h"
#include "engine/shape.h"
#include "engine/widget.h"
#include "engine/world.h"

namespace render {

namespace {

using engine::Vec3;
using engine::Vec4;

// Per-vertex: position of the unit shape, its normal, and for capsules which end a vertex
// belongs to (+1 top, -1 bottom), so the shader stretches the middle and keeps the ends round.
struct Vertex {
  float px, py, pz;
  float nx, ny, nz;
  float cap;
};

// Geometry on the CPU side, as the generators below return it and Init uploads it. Indices are
// 16-bit, so a mesh must stay within 65536 vertices.
struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<unsigned short> indices;

  unsigned short Add(Vec3 p, Vec3 n, float cap = 0.0f) {
    vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, cap});
    return static_cast<unsigned short>(vertices.size() - 1);
  }
  // Keeps every triangle's winding outward (the cross product along the normal), whatever
  // order the generator produced, so that back-face culling is uniform across kinds.
  void Triangle(unsigned short a, unsigned short b, unsigned short c) {
    // Positions for the winding test, with the two capsule ends moved half a unit apart. Without
    // that the quads between the doubled equator rings would have no area, and their cross product
    // would give no direction.
    auto at = [&](unsigned short i) {
      const Vertex& v = vertices[i];
      return Vec3{v.px, v.py + v.cap * 0.5f, v.pz};
    };
    const Vertex& va = vertices[a];
    const Vertex& vb = vertices[b];
    const Vertex& vc = vertices[c];
    // The sum of the corner normals stands for the outward direction; it needs no normalising
    // because just the sign of the dot product is used.
    const Vec3 normal{va.nx + vb.nx + vc.nx, va.ny + vb.ny + vc.ny, va.nz + vb.nz + vc.nz};
    const Vec3 cross = glm::cross(at(b) - at(a), at(c) - at(a));
    if (glm::dot(cross, normal) < 0.0f) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
  }
  // Corners must follow one another round the edge, since the quad is split along a to c.
  void Quad(unsigned short a, unsigned short b, unsigned short c, unsigned short d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
};

// Six faces with four vertices of their own, 24 in all: corners are not shared, so that each face
// keeps a flat normal.
MeshData BoxMesh() {
  MeshData m;
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      const Vec3 n = axes[axis] * sign;
      // The other two axes span the face. For axis 1 and sign +1, n is +y, u is half of z and v
      // half of x, so the first corner is (-0.5, 0.5, -0.5).
      const Vec3 u = axes[(axis + 1) % 3] * 0.5f;
      const Vec3 v = axes[(axis + 2) % 3] * 0.5f;
      const Vec3 c = n * 0.5f;
      // C++ does not fix the order in which these Add calls run, so vertex numbers may differ
      // between builds. The quad is still right, because it uses the indices the calls return.
      m.Quad(m.Add(c - u - v, n), m.Add(c + u - v, n), m.Add(c + u + v, n), m.Add(c - u + v, n));
    }
  }
  return m;
}

constexpr float kPi = 3.14159265358979f;

// The coarse meshes of balls and capsules (the fine ones have 20 slices and 12 stacks).
constexpr int kCoarseSlices = 10, kCoarseStacks = 6;

// Rings from the top pole down; `capsule` splits them at the equator into two ends.
MeshData SphereMesh(bool capsule, int slices, int stacks) {
  MeshData m;
  std::vector<std::vector<unsigned short>> rings;
  for (int s = 0; s <= stacks; ++s) {
    const float phi = kPi * static_cast<float>(s) / static_cast<float>(stacks);
    // The equator is emitted twice for capsules: once for each end.
    const int copies = (capsule && s == stacks / 2) ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
      const float cap = capsule ? ((s < stacks / 2 || (s == stacks / 2 && copy == 0)) ? 1.0f : -1.0f) : 0.0f;
      std::vector<unsigned short> ring;
      for (int i = 0; i <= slices; ++i) {
        const float theta = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(slices);
        const Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
        ring.push_back(m.Add(n * 0.5f, n, cap));
      }
      rings.push_back(std::move(ring));
    }
  }
  for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
    for (int i = 0; i < slices; ++i) {
      m.Quad(rings[r][i], rings[r][i + 1], rings[r + 1][i + 1], rings[r + 1][i]);
    }
  }
  // Poles collapse to points; drop their zero-area triangles.
  MeshData clean;
  clean.vertices = m.vertices;
  for (std::size_t i = 0; i < m.indices.size(); i += 3) {
    const auto& a = m.vertices[m.indices[i]];
    const auto& b = m.vertices[m.indices[i + 1]];
    const auto& c = m.vertices[m.indices[i + 2]];
    const Vec3 pa{a.px, a.py, a.pz}, pb{b.px, b.py, b.pz}, pc{c.px, c.py, c.pz};
    if (glm::length(glm::cross(pb - pa, pc - pa)) < 1e-7f && a.cap == b.cap && b.cap == c.cap) continue;
    clean.indices.insert(clean.indices.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
  }
  return clean;
}

// Two flat discs and a side wall. The rim is emitted once for the discs and again for the wall,
// because the normals point along y on the one and outward on the other; sharing vertices would
// shade the edge as if it were round.
MeshData CylinderMesh() {
  MeshData m;
  const int slices = 20;
  for (float sign : {1.0f, -1.0f}) {
    const Vec3 n{0, sign, 0};
    const unsigned short center = m.Add({0, sign * 0.5f, 0}, n);
    std::vector<unsigned short> rim;
    for (int i = 0; i <= slices; ++i) {
      const float theta = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(slices);
      rim.push_back(m.Add({0.5f * std::cos(theta), sign * 0.5f, 0.5f * std::sin(theta)}, n));
    }
    for (int i = 0; i < slices; ++i) m.Triangle(center, rim[i], rim[i + 1]);
  }
  std::vector<unsigned short> top, bottom;
  for (int i = 0; i <= slices; ++i) {
    const float theta = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(slices);
    const Vec3 n{std::cos(theta), 0, std::sin(theta)};
    top.push_back(m.Add({0.5f * n.x, 0.5f, 0.5f * n.z}, n));
    bottom.push_back(m.Add({0.5f * n.x, -0.5f, 0.5f * n.z}, n));
  }
  for (int i = 0; i < slices; ++i) m.Quad(top[i], top[i + 1], bottom[i + 1], bottom[i]);
  return m;
}

// A unit square in the xz plane facing +y. It serves both as the plane shape and as the base of
// the ground shadows.
MeshData PlaneMesh() {
  MeshData m;
  const Vec3 n{0, 1, 0};
  m.Quad(m.Add({-0.5f, 0, -0.5f}, n), m.Add({0.5f, 0, -0.5f}, n), m.Add({0.5f, 0, 0.5f}, n),
         m.Add({-0.5f, 0, 0.5f}, n));
  return m;
}

// Lit per vertex: the shapes are flat-coloured and low-poly, so Gouraud shading looks as
// per-pixel lighting does (the same on every flat face), and a software rasteriser, which
// runs the fragment shader for every pixel, is left one interpolant and a square root.
// Where an instance's vertex lies in the world: shared by the lit pass and the id pass, so
// that both draw the same pixels.
const char* kShapePlacement = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aCap;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec4 iSize;
layout(location = 8) in vec4 iColor;
uniform int uCapsule;
vec3 ShapePointSized(vec3 size, out vec3 shapeScale) {
  vec3 s = max(abs(size), vec3(1e-4));
  if (uCapsule == 1) {
    // Round ends of the smaller horizontal radius; the straight middle takes the rest.
    float r = 0.5 * min(s.x, s.z);
    float straight = max(0.5 * s.y - r, 0.0);
    shapeScale = vec3(s.x, 2.0 * r, s.z);
    return vec3(aPos.x * s.x, aPos.y * 2.0 * r + aCap * straight, aPos.z * s.z);
  }
  shapeScale = s;
  return aPos * size;
}
vec3 ShapePoint(out vec3 shapeScale) { return ShapePointSized(iSize.xyz, shapeScale); }
)";

const char* kSceneVertex = R"(
uniform mat4 uViewProj;
uniform int uTwoSided;
uniform vec3 uCameraPos;
uniform vec2 uFog;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uFogColor;
uniform float uDim;
out vec4 vLit;
void main() {
  vec3 shapeScale;
  vec3 p = ShapePoint(shapeScale);
  vec4 world = iModel * vec4(p, 1.0);
  // Normals through the inverse of the scale (the model matrix has no shear).
  vec3 c0 = iModel[0].xyz;
  vec3 c1 = iModel[1].xyz;
  vec3 c2 = iModel[2].xyz;
  vec3 inverseSquares = 1.0 / max(vec3(dot(c0, c0), dot(c1, c1), dot(c2, c2)), vec3(1e-8));
  vec3 n = normalize(mat3(iModel) * (aNormal / shapeScale * inverseSquares));
  // A plane seen from behind is lit on that side: the side of its plane the eye is on, which
  // is what the rasteriser's facing would say for every pixel of it.
  if (uTwoSided == 1 && dot(n, uCameraPos - world.xyz) < 0.0) n = -n;
  // Lighting in linear light (colours squared: gamma 2); authored colours show as authored
  // in full sun.
  vec3 albedo = iColor.rgb * iColor.rgb;
  // Wrapped light: the side away from the sun keeps a quarter of it, so a face turned from the
  // sun still reads (soft, as the flat colours ask) instead of sinking into the ambient.
  float sun = clamp(dot(n, uSunDir) * 0.75 + 0.25, 0.0, 1.0);
  vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
  float fog = clamp((distance(world.xyz, uCameraPos) - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
  // The dim of a folded fade, squared: the square root per pixel takes it back to display light.
  vec3 lit = mix(albedo * (ambient + uSunColor * sun), uFogColor, fog * fog);
  // Clamped before the dim, as the framebuffer clamps an undimmed frame: a white in full sun
  // (the eyes) fades as it would under a blended cover.
  vLit = vec4(min(lit, vec3(1.0)) * (uDim * uDim), iColor.a);
  gl_Position = uViewProj * world;
}
)";

// Back to display light per pixel: interpolated linear light keeps a fogged face's gradient
// as it was.
const char* kSceneFragment = R"(
in vec4 vLit;
out vec4 fragColor;
void main() {
  fragColor = vec4(sqrt(vLit.rgb) * vLit.a, vLit.a);
}
)";

// The outline of figures (an inverted hull): each shape grown by the same world width on every
// side and drawn from behind in a dark shade of its own colour, so a rim shows wherever the
// figure meets what lies behind it, the sky, the ground or another of its own shapes. The width
// grows with the distance from the eye, so the line keeps the same width on screen at any
// shot's distance; the shape's own front hides the rest of it.
const char* kOutlineVertex = R"(
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
uniform float uOutline;
uniform float uCircumscribe;
uniform float uDim;
flat out vec4 vColor;
void main() {
  vec3 axes = vec3(length(iModel[0].xyz), length(iModel[1].xyz), length(iModel[2].xyz));
  float width = uOutline * distance(iModel[3].xyz, uCameraPos);
  // A coarse hull is grown until its flat faces reach around the shape it rings.
  vec3 grown = sign(iSize.xyz) * (abs(iSize.xyz) * uCircumscribe + 2.0 * width / max(axes, vec3(1e-6)));
  vec3 shapeScale;
  gl_Position = uViewProj * (iModel * vec4(ShapePointSized(grown, shapeScale), 1.0));
  vColor = vec4(iColor.rgb * 0.22 * uDim, 1.0);
}
)";

// The outline's and the id pass's fragments: the colour their vertex gave, unlit.
const char* kFlatFragment = R"(
flat in vec4 vColor;
out vec4 fragColor;
void main() {
  fragColor = vColor;
}
)";

// The id pass: each shape flat in its object's id (three bytes in the colour), no light.
const char* kIdVertex = R"(
uniform mat4 uViewProj;
flat out vec4 vColor;
void main() {
  vec3 shapeScale;
  vColor = iColor;
  gl_Position = uViewProj * (iModel * vec4(ShapePoint(shapeScale), 1.0));
}
)";

// iBlob holds the centre in xyz and the radius in w. The unit square is widened to a side of twice
// the radius and kept level, with no model matrix, so the shadow does not tilt with the figure.
// vLocal runs from -1 to 1 across it.
const char* kBlobVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iBlob;
uniform mat4 uViewProj;
out vec2 vLocal;
void main() {
  vLocal = aPos.xz * 2.0;
  vec3 world = vec3(iBlob.x + aPos.x * 2.0 * iBlob.w, iBlob.y, iBlob.z + aPos.z * 2.0 * iBlob.w);
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// d is the squared distance from the centre, so the shadow keeps its full 0.38 out to half the
// radius (d = 0.25) and fades to nothing at the radius (d = 1). The corners of the square have d =
// 2 and stay invisible.
const char* kBlobFragment = R"(
in vec2 vLocal;
out vec4 fragColor;
void main() {
  float d = dot(vLocal, vLocal);
  float a = 0.38 * (1.0 - smoothstep(0.25, 1.0, d));
  fragColor = vec4(0.0, 0.0, 0.0, a);
}
)";

// Sky and light, in linear light; the sky colour below is the display colour of the clear.
constexpr Vec3 kSkyDisplay{0.62f, 0.80f, 0.95f};

// Gamma 2 both ways, as the shader does (a square root is far cheaper per pixel than pow).
Vec3 ToLinear(Vec3 c) { return c * c; }

}  // namespace

SceneRenderer::~SceneRenderer() {
  for (Mesh* mesh : {&meshes_[0], &meshes_[1], &meshes_[2], &meshes_[3], &meshes_[4], &meshes_[5], &meshes_[6],
                     &blobMesh_}) {
    if (mesh->vao) glDeleteVertexArrays(1, &mesh->vao);
    if (mesh->vertices) glDeleteBuffers(1, &mesh->vertices);
    if (mesh->indices) glDeleteBuffers(1, &mesh->indices);
    if (mesh->instances) glDeleteBuffers(1, &mesh->instances);
  }
  if (program_) glDeleteProgram(program_);
  if (idProgram_) glDeleteProgram(idProgram_);
  if (idFramebuffer_) glDeleteFramebuffers(1, &idFramebuffer_);
  if (idColor_) glDeleteRenderbuffers(1, &idColor_);
  if (idDepth_) glDeleteRenderbuffers(1, &idDepth_);
  if (blobProgram_) glDeleteProgram(blobProgram_);
  if (outlineProgram_) glDeleteProgram(outlineProgram_);
}

bool SceneRenderer::Init(GlDialect dialect, std::string* error) {
  dialect_ = dialect;
  const std::string sceneVertex = std::string(kShapePlacement) + kSceneVertex;
  program_ = BuildProgram(dialect, sceneVertex.c_str(), kSceneFragment, error);
  if (!program_) return false;
  blobProgram_ = BuildProgram(dialect, kBlobVertex, kBlobFragment, error);
  if (!blobProgram_) return false;
  const std::string outlineVertex = std::string(kShapePlacement) + kOutlineVertex;
  outlineProgram_ = BuildProgram(dialect, outlineVertex.c_str(), kFlatFragment, error);
  if (!outlineProgram_) return false;
  uOutlineViewProj_ = glGetUniformLocation(outlineProgram_, "uViewProj");
  uOutlineCapsule_ = glGetUniformLocation(outlineProgram_, "uCapsule");
  uOutlineCameraPos_ = glGetUniformLocation(outlineProgram_, "uCameraPos");
  uOutlineWidth_ = glGetUniformLocation(outlineProgram_, "uOutline");
  uOutlineDim_ = glGetUniformLocation(outlineProgram_, "uDim");
  uOutlineCircumscribe_ = glGetUniformLocation(outlineProgram_, "uCircumscribe");
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uCapsule_ = glGetUniformLocation(program_, "uCapsule");
  uTwoSided_ = glGetUniformLocation(program_, "uTwoSided");
  uDim_ = glGetUniformLocation(program_, "uDim");
  uSunDir_ = glGetUniformLocation(program_, "uSunDir");
  uSunColor_ = glGetUniformLocation(program_, "uSunColor");
  uSky_ = glGetUniformLocation(program_, "uSky");
  uGround_ = glGetUniformLocation(program_, "uGround");
  uCameraPos_ = glGetUniformLocation(program_, "uCameraPos");
  uFogColor_ = glGetUniformLocation(program_, "uFogColor");
  uFog_ = glGetUniformLocation(program_, "uFog");
  uBlobViewProj_ = glGetUniformLocation(blobProgram_, "uViewProj");
  // Room for twice the shapes, shadows and reactions the levels draw at most (their lists
  // grow to 256 boxes, 128 spheres, 64 capsules, 32 cylinders, 4 shadows), so that a figure
  // walking in or an emoji spawned mid-level grows no list while it plays.
  constexpr std::size_t kOpaqueRoom[kMeshes] = {512, 256, 128, 64, 16, 512, 256};
  for (int k = 0; k < kMeshes; ++k) {
    opaque_[k].reserve(kOpaqueRoom[k]);
    outlined_[k].reserve(kOpaqueRoom[k]);
    transparent_[k].reserve(16);
  }
  blobs_.reserve(16);
  floating_.reserve(16);
  owners_.reserve(16);
  drawnFloating_.reserve(16);

  auto create = [](Mesh& mesh, const MeshData& data) {
    glGenVertexArrays(1, &mesh.vao);
    glBindVertexArray(mesh.vao);
    glGenBuffers(1, &mesh.vertices);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, cap)));
    glGenBuffers(1, &mesh.indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(unsigned short)), data.indices.data(),
                 GL_STATIC_DRAW);
    mesh.indexCount = static_cast<GLsizei>(data.indices.size());
    glGenBuffers(1, &mesh.instances);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.instances);
  };

  const MeshData shapes[kMeshes] = {BoxMesh(),
                                    SphereMesh(false, 20, 12),
                                    SphereMesh(true, 20, 12),
                                    CylinderMesh(),
                                    PlaneMesh(),
                                    SphereMesh(false, kCoarseSlices, kCoarseStacks),
                                    SphereMesh(true, kCoarseSlices, kCoarseStacks)};
  for (int kind = 0; kind < kMeshes; ++kind) {
    Mesh& mesh = meshes_[kind];
    create(mesh, shapes[kind]);
    for (int column = 0; column < 4; ++column) {
      glEnableVertexAttribArray(3 + column);
      glVertexAttribDivisor(3 + column, 1);
    }
    glEnableVertexAttribArray(7);
    glVertexAttribDivisor(7, 1);
    glEnableVertexAttribArray(8);
    glVertexAttribDivisor(8, 1);
    PointInstances(0);
  }
  create(blobMesh_, PlaneMesh());
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Blob),
                        reinterpret_cast<void*>(offsetof(Blob, placeAndRadius)));
  glVertexAttribDivisor(3, 1);
  glBindVertexArray(0);
  return true;
}

namespace {

// Balls and capsules smaller than this across (eyes, mouths, thumbs, noses) are drawn from
// coarser meshes: a face has a dozen of them, and at the size they show, a tenth of the
// triangles draws the same picture.
constexpr float kCoarseBelow = 0.14f;
// And so are those less than this many canvas units across on screen (far figures, small
// props): there the coarse mesh's flat faces lie within half a unit of the round outline.
constexpr float kCoarseUnits = 20.0f;

// The figures' outline, in canvas units (a phone's screen is 720 of them wide).
constexpr float kOutlineUnits = 2.2f;
// Parts at least this thick take the outline.
constexpr float kOutlinedThickness = 0.05f;
// How much a coarse mesh is grown to reach around the shape it stands for: its flat faces lie
// inside the round surface by up to half a slice's angle.
const float kCircumscribe = 1.0f / std::cos(kPi / static_cast<float>(kCoarseSlices));

// The outline's world width per unit of distance from the eye, for a picture `height` pixels
// tall through a vertical lens of `fov` radians, `scale` pixels to a canvas unit.
float OutlineWidth(float fov, int height, float scale) {
  return kOutlineUnits * scale * 2.0f * std::tan(0.5f * fov) / static_cast<float>(std::max(height, 1));
}

// Eyes close for 0.14 s about every four seconds, each figure on its own beat, taken from its
// name so that every run draws the same frames.
bool Blinking(const PosedFigure& figure) {
  const engine::SceneObject* named = figure.character ? figure.character : figure.root;
  unsigned seed = 17u;
  // Unsigned arithmetic wraps without harm on long names, and the cast gives the same seed whether
  // or not char is signed. For the name "A" (65) the seed is 17 * 31 + 65 = 592, an offset of
  // 219.04 s; at time 0 the phase is about 1.74, so the first blink comes near 2.36 s.
  for (const char c : named->name()) seed = seed * 31u + static_cast<unsigned char>(c);
  const float phase = std::fmod(figure.time + static_cast<float>(seed % 997u) * 0.37f, 4.1f);
  return phase < 0.14f;
}

}  // namespace

SceneRenderer::Posing& SceneRenderer::NewPosing() {
  if (posingCount_ == posings_.size()) {
    posings_.push_back(std::make_unique<Posing>());
    posings_.back()->posed.look.styles.reserve(16);  // any look's, as slots change figures
  }
  Posing& posing = *posings_[posingCount_++];
  posing.head = nullptr;
  return posing;
}

void SceneRenderer::AddInstance(engine::ShapeKind kind, const glm::mat4& model, Vec3 size, Vec4 color,
                                bool outline) {
  int k = static_cast<int>(kind);
  if (k < 0 || k >= kKinds || color.a <= 0.0f) return;
  if (kind == engine::ShapeKind::sphere || kind == engine::ShapeKind::capsule) {
    const float extent = std::max({std::abs(size.x) * glm::length(Vec3(model[0])),
                                   std::abs(size.y) * glm::length(Vec3(model[1])),
                                   std::abs(size.z) * glm::length(Vec3(model[2]))});
    const bool distant =
        lodUnits_ > 0.0f && extent * lodUnits_ < kCoarseUnits * glm::distance(lodEye_, Vec3(model[3]));
    if (extent < kCoarseBelow || distant) k = kind == engine::ShapeKind::sphere ? kCoarseSphere : kCoarseCapsule;
  }
  if (idPass_) {
    if (color.a < kSeeThrough || !idSource_ || (idOnly_ && !(*idOnly_)(*idSource_))) return;
    if (idSources_->empty() || idSources_->back() != idSource_) idSources_->push_back(idSource_);
    const auto id = static_cast<std::uint32_t>(idSources_->size());
    color = Vec4(static_cast<float>(id & 0xffu), static_cast<float>((id >> 8) & 0xffu),
                 static_cast<float>((id >> 16) & 0xffu), 255.0f) /
            255.0f;
    opaque_[k].push_back({model, Vec4(size, 0.0f), color});
    return;
  }
  (color.a < 1.0f ? transparent_ : opaque_)[k].push_back({model, Vec4(size, 0.0f), color});
  if (outline && color.a >= 1.0f && kind != engine::ShapeKind::plane) {
    outlined_[k].push_back({model, Vec4(size, 0.0f), color});
  }
}

void SceneRenderer::AddShapes(const engine::SceneObject& object, const glm::mat4& world, const Posing* posing) {
  idSource_ = &object;
  const bool dressed = posing && posing->posed.dressed;
  const int role = dressed ? libraries_->looks.RoleOfPart(object.name()) : -1;
  for (const auto& component : object.components()) {
    const auto* shape = dynamic_cast<const engine::Shape*>(component.get());
    if (!shape || !shape->Alive()) continue;
    const Vec3 size = posing ? PosedShapeSize(object, posing->posed, shape->size) : shape->size;
    Vec4 color = shape->color;
    if (role >= 0) color = Vec4(Vec3(posing->posed.look.colors[role]), shape->color.a);
    AddInstance(shape->kind, glm::translate(world, shape->offset), size, color,
                posing && std::min({size.x, size.y, size.z}) >= kOutlinedThickness);
  }
}

void SceneRenderer::AddLookParts(const Posing& posing, int joint, const glm::mat4& world) {
  const PosedFigure& figure = posing.posed;
  auto add = [&](const LookPart& part, bool shut, bool outline) {
    if (part.joint != joint || (part.blink && shut) || (part.lid && !shut)) return;
    const Vec4 color = part.role >= 0 ? figure.look.colors[part.role] : part.color;
    AddInstance(part.kind, glm::translate(world, part.offset) * glm::mat4_cast(part.rotation), part.size, color,
                outline);
  };
  // Clothes and hair take the outline; thin parts and marks drawn on a surface (thumbs,
  // cheeks, lashes, a tie) would drown in theirs.
  for (const LookStyle* style : figure.look.styles) {
    for (const LookPart& part : style->parts) {
      add(part, false, std::min({part.size.x, part.size.y, part.size.z}) >= kOutlinedThickness);
    }
  }
  if (joint == static_cast<int>(Joint::head)) {
    const bool shut = staging_.eyesShut.value_or(figure.expression != Expression::scared && Blinking(figure));
    for (const LookPart& part : libraries_->looks.Face(figure.expression).parts) add(part, shut, false);
  }
}

void SceneRenderer::Visit(const engine::SceneObject& object, const glm::mat4& parent, Posing* posing) {
  if (!Shown(object)) return;
  // What floats over a head is placed once every head of the frame is known.
  if (object.GetComponent<engine::Overhead>()) {
    floating_.push_back({&object, glm::scale(glm::translate(parent, object.localPosition()) *
                                                 glm::mat4_cast(object.localRotation()),
                                             object.localScale()),
                         posing});
    return;
  }
  const engine::Animator* animator = object.GetComponent<engine::Animator>();
  if (animator && (libraries_->poses.FindFigure(animator->controller.path) || HoldsCharacterJoints(object))) {
    Posing& own = NewPosing();
    if (portrait_) {
      PoseFigure(object, *animator, *libraries_, own.posed, &portrait_->pose, &shown_);
    } else if (&object == staging_.posed) {
      PoseFigure(object, *animator, *libraries_, own.posed, &staging_.pose, nullptr, staging_.poseTime);
    } else {
      PoseFigure(object, *animator, *libraries_, own.posed);
    }
    if (staging_.face && own.posed.dressed) own.posed.expression = *staging_.face;
    // The figure stands on the ground its unposed root stands on; the pose may lift or lay it.
    own.groundY = (parent * glm::vec4(object.localPosition(), 1.0f)).y + 0.02f;
    own.radius = 0.42f * glm::length(Vec3(parent[0]));
    posing = &own;
    ++stats_.characters;
  }
  const glm::mat4 world =
      parent * (posing ? PosedLocalMatrix(object, posing->posed)
                       : glm::scale(glm::translate(glm::mat4(1.0f), object.localPosition()) *
                                        glm::mat4_cast(object.localRotation()),
                                    object.localScale()));
  const int joint = posing && &object != posing->posed.root ? JointOf(object, posing->posed) : -1;
  // The shadow follows the hips, so a figure lying on the ground keeps it under its body;
  // other figures have it under their root.
  if (posing && (posing->posed.figure ? &object == posing->posed.root : joint == static_cast<int>(Joint::hips))) {
    blobs_.push_back({Vec4(world[3].x, posing->groundY, world[3].z, posing->radius)});
  }
  AddShapes(object, world, posing);
  if (posing && !posing->posed.figure && joint > 0) {
    if (posing->posed.dressed) AddLookParts(*posing, joint, world);
    if (joint == static_cast<int>(Joint::head) && !posing->head) {
      posing->head = &object;
      posing->headPlacement = HeadFromMatrix(world, object, posing->posed);
    }
  }
  for (const engine::SceneObject* child : object.children()) Visit(*child, world, posing);
}

// Finds the character whose head a floating object should follow, or null to leave it where it
// stands. Ancestors are tried first, then the owner remembered from an earlier frame, then the
// nearest character. It must run after the roots have been visited, because it looks through the
// figures posed in this pass.
const SceneRenderer::Posing* SceneRenderer::OwnerOf(const Floating& floating) {
  auto withHead = [&](const engine::SceneObject* character) -> const Posing* {
    for (std::size_t i = 0; i < posingCount_; ++i) {
      const Posing& p = *posings_[i];
      if (p.head && p.posed.character == character) return &p;
    }
    return nullptr;
  };
  // Inside a character (its emojis, its speech bubble): that character.
  for (const engine::SceneObject* up = floating.object->parent(); up; up = up->parent()) {
    if (const Posing* owner = withHead(up)) return owner;
  }
  // A root spawned over a character keeps to the character it first stood over.
  for (auto it = floatingOwners_.begin(); it != floatingOwners_.end(); ++it) {
    if (it->first.get() == floating.object) return it->second ? withHead(it->second.get()) : nullptr;
  }
  const Vec3 at(floating.world[3]);
  const Posing* nearest = nullptr;
  float best = 0.8f;  // reactions are spawned straight over the character's feet
  for (std::size_t i = 0; i < posingCount_; ++i) {
    const Posing& p = *posings_[i];
    if (!p.head || !p.posed.character) continue;
    const Vec3 feet = p.posed.character->position();
    const float d = glm::length(glm::vec2(at.x - feet.x, at.z - feet.z));
    // Distance is measured on the ground plane, and the object must be higher than the feet.
    // `best` shrinks with each match, so of characters 0.5 and 0.3 away the second is taken.
    if (d < best && at.y > feet.y) {
      best = d;
      nearest = &p;
    }
  }
  // Finding nobody is remembered too, so a character walking under the object later does not pick
  // it up.
  floatingOwners_.emplace_back(const_cast<engine::SceneObject*>(floating.object),
                               nearest ? const_cast<engine::SceneObject*>(nearest->posed.character) : nullptr);
  return nearest;
}

void SceneRenderer::DrawFloating() {
  std::erase_if(floatingOwners_, [](const auto& entry) { return !entry.first; });
  // Of the reactions over one head, only the newest shows.
  const std::size_t count = floating_.size();
  owners_.assign(count, nullptr);
  for (std::size_t i = 0; i < count; ++i) owners_[i] = OwnerOf(floating_[i]);
  for (std::size_t i = 0; i < count; ++i) {
    const Floating f = floating_[i];  // drawing it may meet more (they wait for no one)
    const auto* overhead = f.object->GetComponent<engine::Overhead>();
    const Posing* owner = owners_[i];
    if (overhead->reaction && !staging_.reactions) continue;
    if (owner && overhead->reaction) {
      bool newer = false;
      for (std::size_t j = 0; j < count && !newer; ++j) {
        if (j == i || owners_[j] != owner || !floating_[j].object->GetComponent<engine::Overhead>()->reaction) continue;
        const auto a = f.object->shownOrder(), b = floating_[j].object->shownOrder();
        newer = b > a || (b == a && j > i);
      }
      if (newer) continue;
    }
    glm::mat4 world = f.world;
    if (owner) {
      // Over the head as posed, its lowest point `gap` above the top of the head. One inside the
      // character keeps its authored step aside from the feet; a root was spawned straight over
      // them and follows the head as the character walks or runs on, not the spot it was left at.
      float bottom = 0.0f, top = 0.0f;
      ShapesSpanY(*f.object, glm::mat4(1.0f), bottom, top);
      const float scale = glm::length(Vec3(world[1]));
      const Vec3 over = owner->headPlacement.top();
      const Vec3 feet = owner->posed.character->position();
      bool inside = false;
      for (const engine::SceneObject* up = f.object->parent(); up && !inside; up = up->parent())
        inside = up == owner->posed.character;
      const Vec3 step = inside ? Vec3(world[3].x - feet.x, 0.0f, world[3].z - feet.z) : Vec3(0.0f);
      world[3] = glm::vec4(over.x + step.x, over.y + overhead->gap - bottom * scale, over.z + step.z, 1.0f);
    }
    drawnFloating_.push_back({f.object, world});
    AddShapes(*f.object, world, nullptr);
    for (const engine::SceneObject* child : f.object->children()) Visit(*child, world, nullptr);
  }
}

// Uses the camera matrix and viewport of the last Draw; DrawFigure leaves both alone, so portraits
// do not disturb it. The result counts rows from the top of the window and may lie outside it.
std::optional<engine::Vec2> SceneRenderer::WindowPointOf(const Vec3& world) const {
  const glm::vec4 clip = viewProj_ * glm::vec4(world, 1.0f);
  // At or behind the camera the division by w would give a mirrored or endless point, so there is
  // no answer.
  if (clip.w <= 1e-5f) return std::nullopt;
  const Vec3 ndc = Vec3(clip) / clip.w;
  // GL's viewport counts rows from the bottom of the window.
  const float x = static_cast<float>(viewport_.x) + (ndc.x * 0.5f + 0.5f) * static_cast<float>(viewport_.width);
  // In an 800 x 600 window filled by the canvas, ndc (0.5, 0.5) gives x = 600 and yUp = 450, which
  // is returned as y = 150.
  const float yUp = static_cast<float>(viewport_.y) + (ndc.y * 0.5f + 0.5f) * static_cast<float>(viewport_.height);
  return engine::Vec2{x, static_cast<float>(viewport_.windowHeight) - yUp};
}

std::size_t SceneRenderer::SortFrontToBack(std::vector<Instance>& list, const Vec3& eye) {
  constexpr float kLargeKey = 1e9f;
  std::size_t small = 0;
  for (Instance& instance : list) {
    const Vec3 extent(glm::length(Vec3(instance.model[0])) * instance.size.x,
                      glm::length(Vec3(instance.model[1])) * instance.size.y,
                      glm::length(Vec3(instance.model[2])) * instance.size.z);
    const bool large = 0.5f * glm::length(extent) > kLargeRadius;
    instance.size.w = glm::distance(Vec3(instance.model[3]), eye) + (large ? kLargeKey : 0.0f);
    if (!large) ++small;
  }
  std::sort(list.begin(), list.end(), [](const Instance& a, const Instance& b) { return a.size.w < b.size.w; });
  return small;
}

void SceneRenderer::PointInstances(std::size_t first) {
  // GL 3.3 and ES 3.0 have no base instance: a range starts where its attributes point.
  const std::size_t base = first * sizeof(Instance);
  for (int column = 0; column < 4; ++column) {
    glVertexAttribPointer(3 + column, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, model) + sizeof(float) * 4 * column));
  }
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        reinterpret_cast<void*>(base + offsetof(Instance, size)));
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        reinterpret_cast<void*>(base + offsetof(Instance, color)));
}

void SceneRenderer::Upload(Mesh& mesh, const std::vector<Instance>& instances) {
  glBindBuffer(GL_ARRAY_BUFFER, mesh.instances);
  const std::size_t bytes = instances.size() * sizeof(Instance);
  // Capacity is in bytes and grows to twice the need: after 10 instances there is room for 20, so
  // a following frame with 15 reuses the storage.
  if (bytes > mesh.instanceCapacity) {
    mesh.instanceCapacity = bytes * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.instanceCapacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
}

void SceneRenderer::ClearCollected() {
  for (auto& list : opaque_) list.clear();
  for (auto& list : outlined_) list.clear();
  for (auto& list : transparent_) list.clear();
  blobs_.clear();
  floating_.clear();
  drawnFloating_.clear();
  posingCount_ = 0;
}

void SceneRenderer::Draw(engine::World& world, const FigureLibraries& figures, const Viewport& viewport,
                         float dim) {
  stats_ = {};
  dim_ = dim;
  ClearCollected();
  viewport_ = viewport;
  libraries_ = &figures;

  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  // A scissored clear is drawn as a quad; a whole-window one is the rasteriser's fast clear.
  const bool letterboxed = !viewport.CoversWindow();
  if (letterboxed) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport.x, viewport.y, viewport.width, viewport.height);
  }
  glClearColor(kSkyDisplay.x * dim, kSkyDisplay.y * dim, kSkyDisplay.z * dim, 1.0f);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  const engine::Camera* camera = world.MainCamera();
  if (!camera) return;
  const engine::SceneObject& eye = camera->object();
  const Vec3 eyePos = eye.position();
  const float fov = glm::radians(camera->FieldOfViewFor(viewport.tallness()));
  lodEye_ = eyePos;
  lodUnits_ = viewport.canvas.y / (2.0f * std::tan(0.5f * fov));
  Collect(world);
  lodUnits_ = 0.0f;

  // Left-handed view: the camera looks along its +z, x right, y up.
  const glm::mat4 view =
      glm::transpose(glm::mat4_cast(eye.rotation())) * glm::translate(glm::mat4(1.0f), -eyePos);
  const float aspect = static_cast<float>(viewport.width) / static_cast<float>(viewport.height);
  const float nearClip = std::max(camera->nearClip, 0.001f);
  const float farClip = std::max(camera->farClip, nearClip + 0.01f);
  const glm::mat4 viewProj = glm::perspectiveLH_NO(fov, aspect, nearClip, farClip) * view;
  viewProj_ = viewProj;

  // Under an opaque cover nothing of the scene shows; what it places (heads, what floats over
  // them) is still worked out above.
  if (dim > 0.0f) Render(viewProj, eyePos, farClip, OutlineWidth(fov, viewport.height, viewport.scale));
}

void SceneRenderer::Collect(engine::World& world) {
  world.ForEachRoot([&](const engine::SceneObject& root) { Visit(root, glm::mat4(1.0f), nullptr); });
  DrawFloating();
}

bool SceneRenderer::PrepareIds(int width, int height, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = "id pass: " + message;
    return false;
  };
  if (!idProgram_) {
    const std::string vertex = std::string(kShapePlacement) + kIdVertex;
    std::string message;
    idProgram_ = BuildProgram(dialect_, vertex.c_str(), kFlatFragment, &message);
    if (!idProgram_) return fail(message);
    uIdViewProj_ = glGetUniformLocation(idProgram_, "uViewProj");
    uIdCapsule_ = glGetUniformLocation(idProgram_, "uCapsule");
  }
  if (!idFramebuffer_) {
    glGenFramebuffers(1, &idFramebuffer_);
    glGenRenderbuffers(1, &idColor_);
    glGenRenderbuffers(1, &idDepth_);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, idFramebuffer_);
  if (width != idWidth_ || height != idHeight_) {
    glBindRenderbuffer(GL_RENDERBUFFER, idColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, idDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, idColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, idDepth_);
    idWidth_ = width;
    idHeight_ = height;
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return fail("the target is incomplete");
  return true;
}

bool SceneRenderer::DrawIds(engine::World& world, const FigureLibraries& figures, int canvasWidth, int canvasHeight,
                            float margin, const IdFilter* only, IdPicture& out, std::string* error) {
  const engine::Camera* camera = world.MainCamera();
  if (!camera || canvasWidth <= 0 || canvasHeight <= 0) {
    if (error) *error = "id pass: no camera";
    return false;
  }
  const int marginX = static_cast<int>(std::lround(static_cast<float>(canvasWidth) * std::max(margin, 0.0f)));
  const int marginY = static_cast<int>(std::lround(static_cast<float>(canvasHeight) * std::max(margin, 0.0f)));
  out.width = canvasWidth + 2 * marginX;
  out.height = canvasHeight + 2 * marginY;
  out.canvasX = marginX;
  out.canvasY = marginY;
  out.canvasWidth = canvasWidth;
  out.canvasHeight = canvasHeight;
  out.sources.clear();

  // What the last frame drew stays as it was for those who ask after it.
  const SceneStats stats = stats_;
  const std::vector<DrawnFloating> drawn = drawnFloating_;
  GLint framebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);

  ClearCollected();
  libraries_ = &figures;
  idPass_ = true;
  idOnly_ = only;
  idSources_ = &out.sources;
  Collect(world);
  idPass_ = false;
  idOnly_ = nullptr;
  idSources_ = nullptr;
  idSource_ = nullptr;

  const bool ready = PrepareIds(out.width, out.height, error);
  if (ready) {
    const engine::SceneObject& eye = camera->object();
    const Vec3 eyePos = eye.position();
    const glm::mat4 view =
        glm::transpose(glm::mat4_cast(eye.rotation())) * glm::translate(glm::mat4(1.0f), -eyePos);
    const float aspect = static_cast<float>(canvasWidth) / static_cast<float>(canvasHeight);
    const float nearClip = std::max(camera->nearClip, 0.001f);
    const float farClip = std::max(camera->farClip, nearClip + 0.01f);
    const float fov = glm::radians(std::clamp(camera->fieldOfView, 1.0f, 179.0f));
    // The canvas's frustum, shrunk into the middle of the wider target.
    const glm::mat4 shrink = glm::scale(glm::mat4(1.0f), Vec3(static_cast<float>(canvasWidth) / static_cast<float>(out.width),
                                                             static_cast<float>(canvasHeight) / static_cast<float>(out.height), 1.0f));
    const glm::mat4 viewProj = shrink * glm::perspectiveLH_NO(fov, aspect, nearClip, farClip) * view;

    glViewport(0, 0, out.width, out.height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glUseProgram(idProgram_);
    glUniformMatrix4fv(uIdViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    for (int kind = 0; kind < kMeshes; ++kind) {
      const std::vector<Instance>& list = opaque_[kind];
      if (list.empty()) continue;
      Mesh& mesh = meshes_[kind];
      Upload(mesh, list);
      glBindVertexArray(mesh.vao);
      PointInstances(0);
      glUniform1i(uIdCapsule_, IsCapsule(kind) ? 1 : 0);
      const bool twoSided = kind == static_cast<int>(engine::ShapeKind::plane);
      if (twoSided) glDisable(GL_CULL_FACE);
      glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr,
                              static_cast<GLsizei>(list.size()));
      if (twoSided) glEnable(GL_CULL_FACE);
    }
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    out.ids.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
      // GL's rows count from the bottom.
      const std::uint8_t* row = &rgba[static_cast<std::size_t>(out.height - 1 - y) * static_cast<std::size_t>(out.width) * 4];
      std::uint32_t* ids = &out.ids[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width)];
      for (int x = 0; x < out.width; ++x) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        ids[x] = p[3] == 0 ? 0u : (p[0] | (p[1] << 8) | (p[2] << 16));
      }
    }
  }

  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  for (auto& list : opaque_) list.clear();
  stats_ = stats;
  drawnFloating_ = drawn;
  return ready;
}

// Outside a portrait an object's own active flag decides. In a portrait the figure itself is shown
// even when inactive, and for other objects the hidden list wins over the shown list. Ancestors
// are not checked, because Visit has already stopped at a hidden one.
bool SceneRenderer::Shown(const engine::SceneObject& object) const {
  if (portrait_) {
    if (&object == portrait_->figure.get()) return true;
    for (const auto& hidden : portrait_->hidden) {
      if (hidden.get() == &object) return false;
    }
    for (const auto& shown : portrait_->shown) {
      if (shown.get() == &object) return true;
    }
  }
  return object.activeSelf();
}

void SceneRenderer::DrawFigure(const engine::FigureView& view, const FigureLibraries& figures, int x, int y,
                               int width, int height) {
  const engine::SceneObject* figure = view.figure.get();
  if (!figure || width <= 0 || height <= 0) return;
  for (auto& list : opaque_) list.clear();
  for (auto& list : outlined_) list.clear();
  for (auto& list : transparent_) list.clear();
  blobs_.clear();
  floating_.clear();
  posingCount_ = 0;
  libraries_ = &figures;
  portrait_ = &view;
  const engine::SceneObject* parent = figure->parent();
  Visit(*figure, parent ? parent->WorldMatrix() : glm::mat4(1.0f), nullptr);
  portrait_ = nullptr;
  blobs_.clear();     // no ground under a portrait
  floating_.clear();  // nor reactions over it

  glViewport(x, y, width, height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, width, height);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const glm::mat4 frame = figure->WorldMatrix();
  const Vec3 eyePos = Vec3(frame * glm::vec4(view.eye, 1.0f));
  const Vec3 target = Vec3(frame * glm::vec4(view.target, 1.0f));
  const glm::mat4 look = glm::lookAtLH(eyePos, target, Vec3(0.0f, 1.0f, 0.0f));
  const float fov = glm::radians(std::clamp(view.fieldOfView, 1.0f, 179.0f));
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  Render(glm::perspectiveLH_NO(fov, aspect, 0.05f, 50.0f) * look, eyePos, 1000.0f,
         OutlineWidth(fov, height, viewport_.scale));
}

void SceneRenderer::Render(const glm::mat4& viewProj, const Vec3& eyePos, float farClip, float outline) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Outward windings read clockwise on screen through a left-handed view.
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);

  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  const Vec3 sunDir = glm::normalize(Vec3(-0.35f, 0.85f, -0.45f));
  glUniform3fv(uSunDir_, 1, glm::value_ptr(sunDir));
  const Vec3 sunColor{0.95f, 0.90f, 0.80f};
  glUniform3fv(uSunColor_, 1, glm::value_ptr(sunColor));
  const Vec3 sky = ToLinear({0.62f, 0.70f, 0.82f}) * 0.75f;
  const Vec3 ground = ToLinear({0.55f, 0.50f, 0.45f}) * 0.55f;
  glUniform3fv(uSky_, 1, glm::value_ptr(sky));
  glUniform3fv(uGround_, 1, glm::value_ptr(ground));
  glUniform3fv(uCameraPos_, 1, glm::value_ptr(eyePos));
  glUniform1f(uDim_, dim_);
  const Vec3 fogColor = ToLinear(kSkyDisplay);
  glUniform3fv(uFogColor_, 1, glm::value_ptr(fogColor));
  glUniform2f(uFog_, std::min(45.0f, farClip * 0.5f), std::min(140.0f, farClip));

  auto drawRange = [&](int kind, std::size_t first, std::size_t count) {
    if (count == 0) return;
    Mesh& mesh = meshes_[kind];
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.instances);
    PointInstances(first);
    glUniform1i(uCapsule_, IsCapsule(kind) ? 1 : 0);
    // Planes show from both sides (a wall or a sign seen from behind).
    const bool twoSided = kind == static_cast<int>(engine::ShapeKind::plane);
    glUniform1i(uTwoSided_, twoSided ? 1 : 0);
    if (twoSided) glDisable(GL_CULL_FACE);
    glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(count));
    if (twoSided) glEnable(GL_CULL_FACE);
    ++stats_.drawCalls;
    stats_.instances += static_cast<int>(count);
  };
  // Opaque shapes front to back, so the depth test turns away the pixels they hide before
  // they are shaded; the large ones (the ground, walls, buildings) after all the small ones,
  // as they lie behind most of what stands on them.
  std::array<std::size_t, kMeshes> smallCount{};
  for (int kind = 0; kind < kMeshes; ++kind) {
    std::vector<Instance>& list = opaque_[kind];
    if (list.empty()) continue;
    smallCount[kind] = SortFrontToBack(list, eyePos);
    Upload(meshes_[kind], list);
  }
  for (int kind = 0; kind < kMeshes; ++kind) drawRange(kind, 0, smallCount[kind]);
  for (int kind = 0; kind < kMeshes; ++kind) {
    drawRange(kind, smallCount[kind], opaque_[kind].size() - smallCount[kind]);
  }

  // The figures' outlines behind what is drawn: most of each hull lies behind its own shape,
  // and the depth test turns those pixels away unshaded.
  bool outlining = false;
  for (int kind = 0; kind < kMeshes; ++kind) {
    const std::vector<Instance>& list = outlined_[kind];
    if (list.empty()) continue;
    if (!outlining) {
      outlining = true;
      glUseProgram(outlineProgram_);
      glUniformMatrix4fv(uOutlineViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
      glUniform3fv(uOutlineCameraPos_, 1, glm::value_ptr(eyePos));
      glUniform1f(uOutlineWidth_, outline);
      glUniform1f(uOutlineDim_, dim_);
      glCullFace(GL_FRONT);
    }
    // Round shapes' hulls from the coarse meshes, grown to make up for it: the outline is
    // thin, and its triangles are most of its cost.
    const int hull = kind == static_cast<int>(engine::ShapeKind::sphere)    ? kCoarseSphere
                     : kind == static_cast<int>(engine::ShapeKind::capsule) ? kCoarseCapsule
                                                                           : kind;
    Mesh& mesh = meshes_[hull];
    Upload(mesh, list);
    glBindVertexArray(mesh.vao);
    PointInstances(0);
    glUniform1i(uOutlineCapsule_, IsCapsule(kind) ? 1 : 0);
    glUniform1f(uOutlineCircumscribe_, IsCapsule(hull) || hull == kCoarseSphere ? kCircumscribe : 1.0f);
    glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(list.size()));
    ++stats_.drawCalls;
  }
  if (outlining) {
    glCullFace(GL_BACK);
    glUseProgram(program_);
  }

  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  if (!blobs_.empty()) {
    glUseProgram(blobProgram_);
    glUniformMatrix4fv(uBlobViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    glBindVertexArray(blobMesh_.vao);
    glBindBuffer(GL_ARRAY_BUFFER, blobMesh_.instances);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(blobs_.size() * sizeof(Blob)), blobs_.data(),
                 GL_STREAM_DRAW);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDrawElementsInstanced(GL_TRIANGLES, blobMesh_.indexCount, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(blobs_.size()));
    glEnable(GL_CULL_FACE);
    ++stats_.drawCalls;
    glUseProgram(program_);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  // Blended shapes in the order they were met (their blend is not commutative).
  for (int kind = 0; kind < kMeshes; ++kind) {
    if (transparent_[kind].empty()) continue;
    Upload(meshes_[kind], transparent_[kind]);
    drawRange(kind, 0, transparent_[kind].size());
  }

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(0);
}

}  // namespace render
