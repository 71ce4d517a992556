// The interface: every shown Canvas, in root order, its widgets depth first in child order
// (later draws on top): Images as sprites or plain colour, Texts laid out to fit their
// rectangle, all at their scaled rectangles, so buttons grow and shrink with their local scale
// and the fade overlay, an Image, covers what was drawn before it. Consecutive quads that share
// a texture go in one draw call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/poses.h"
#include "render/viewport.h"

namespace engine {
class FigureView;
class SceneObject;
class Text;
class World;
}  // namespace engine

namespace render {

struct UiStats {
  int drawCalls = 0;
  int quads = 0;
  int texts = 0;
};

class UiRenderer {
 public:
  UiRenderer();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Fonts come from `fontDir` (Debian's fonts-dejavu-core), sprites from `contentRoot`.
  bool Init(GlDialect dialect, const std::filesystem::path& contentRoot, const std::filesystem::path& fontDir,
            std::string* error);
  // Widgets with an Animator take the look of its state from `poses` (a pulse, a fade).
  void Draw(engine::World& world, const Viewport& viewport, const PoseLibrary& poses);
  // Lines of text in the window's top-left corner on a dark box (the frame-time overlay).
  void DrawOverlay(const std::vector<std::string>& lines, const Viewport& viewport);
  const UiStats& stats() const { return stats_; }
  // Draws a FigureView's portrait into a canvas rectangle, in its place among the widgets.
  using FigureDrawer = std::function<void(const engine::FigureView&, engine::Vec2 min, engine::Vec2 max)>;
  void SetFigureDrawer(FigureDrawer drawer) { figureDrawer_ = std::move(drawer); }
  const Font& font(bool bold) const { return bold ? bold_ : regular_; }

 private:
  struct Vertex {
    float x, y, u, v;
    float r, g, b, a;
    float mode;  // 0 plain colour, 1 sprite, 2 distance-field text, 3 the same with a dark rim
  };
  struct Texture {
    GLuint id = 0;
    int width = 0, height = 0;
  };
  struct CachedLayout {
    std::string text;
    engine::Vec2 box{0.0f};
    float fontSize = 0.0f;
    int align = 0;
    bool bold = false;
    std::uint64_t frame = 0;
    const engine::World* world = nullptr;  // drawn in; the worlds drawn in a frame prune apart
    TextLayout layout;
  };

  void VisitRoots(const engine::SceneObject& object);
  void DrawWidgets(const engine::SceneObject& object);
  void DrawText(const engine::Text& text, const engine::SceneObject& object);
  void PushQuad(engine::Vec2 min, engine::Vec2 max, engine::Vec2 uvMin, engine::Vec2 uvMax,
                engine::Vec4 color, float mode, GLuint texture);
  void PushText(const TextLayout& layout, bool bold, engine::Vec2 origin, engine::Vec2 scale,
                engine::Vec4 color);
  void Flush();
  void Begin(engine::Vec2 units);
  const Texture& Sprite(const std::string& path);
  const GlyphBox* Glyph(bool bold, std::uint32_t codepoint);

  // The widget animation in force while walking a subtree: canvas point p draws at
  // p * scale + offset, with the opacity multiplied by alpha.
  struct Look {
    float scale = 1.0f;
    engine::Vec2 offset{0.0f};
    float alpha = 1.0f;
    engine::Vec2 Apply(engine::Vec2 p) const { return p * scale + offset; }
  };
  Look look_;
  const PoseLibrary* poses_ = nullptr;
  FigureDrawer figureDrawer_;
  engine::Vec2 units_{720.0f, 1280.0f};

  GLuint program_ = 0;
  GLint uUnits_ = -1, uSprite_ = -1, uAtlas_ = -1;
  GLuint vao_ = 0, vbo_ = 0;
  std::size_t vboCapacity_ = 0;
  std::vector<Vertex> vertices_;
  GLuint batchTexture_ = 0;
  GLuint white_ = 0;

  std::filesystem::path contentRoot_;
  std::map<std::string, Texture> sprites_;

  Font regular_;
  Font bold_;
  GLuint atlas_ = 0;
  int atlasSize_ = 1024;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
  bool atlasFull_ = false;
  std::unordered_map<std::uint64_t, GlyphBox> glyphs_;

  std::unordered_map<const engine::Text*, CachedLayout> layouts_;
  // Layouts whose text went, kept with their storage for the next text drawn anew.
  std::vector<std::unordered_map<const engine::Text*, CachedLayout>::node_type> spareLayouts_;
  LayoutScratch layoutScratch_;
  std::uint64_t frame_ = 0;
  const engine::World* world_ = nullptr;  // being drawn
  UiStats stats_;
};

}  // namespace render
