// The interface: every shown Canvas, in root order, its widgets depth first in child order
// (later draws on top): Images as sprites or plain colour, Texts laid out to fit their
// rectangle, all at their scaled rectangles, so buttons grow and shrink with their local scale
// and the fade overlay, an Image, covers what was drawn before it. Consecutive quads that share
// a texture go in one draw call.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
  // With a `cover` (from FindCover), everything drawn before it is drawn with its colours
  // times `dim` (none of it at 0) and the cover's own quad is left out: that is what blending
  // it would have made of them.
  void Draw(engine::World& world, const Viewport& viewport, const PoseLibrary& poses,
            const engine::SceneObject* cover = nullptr, float dim = 1.0f);
  // The last widget in drawing order whose plain black image covers the whole canvas (a
  // fade), unanimated, with its opacity in `alpha`; nullptr when there is none. A black
  // layer over everything only scales the colours under it, so it can be folded into them.
  const engine::SceneObject* FindCover(engine::World& world, const Viewport& viewport, const PoseLibrary& poses,
                                       float* alpha);
  // The factor the colours being drawn take now (1 past the cover).
  float dim() const { return dim_; }
  // Lines of text in the window's top-left corner on a dark box (a failing save's warning, the
  // frame-time overlay), `topInset` pixels below the window's top, each cut to the width.
  void DrawOverlay(const std::vector<std::string>& lines, const Viewport& viewport, float topInset = 0.0f);
  const UiStats& stats() const { return stats_; }
  // Draws a FigureView's portrait into a canvas rectangle, in its place among the widgets.
  using FigureDrawer = std::function<void(const engine::FigureView&, engine::Vec2 min, engine::Vec2 max)>;
  void SetFigureDrawer(FigureDrawer drawer) { figureDrawer_ = std::move(drawer); }
  const Font& font(bool bold) const { return bold ? bold_ : regular_; }
  // Waits for the printable ASCII set's distance fields and puts them all in the atlas. Init
  // bakes them on a worker, so the first frame bakes only the few glyphs it shows; call this
  // before play, so that no caption of a level bakes one mid-level. Draw takes them in too,
  // without waiting, once the worker is done.
  void FinishGlyphs() { TakePrebaked(true); }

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
  void FindCoverRoot(const engine::SceneObject& object);
  void FindCoverIn(const engine::SceneObject& object, bool animated);
  void SetDim(float dim);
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
  // Keeps the next place on the atlas's shelves for a field of `size`'s dimensions; false when
  // the atlas is full.
  bool Place(const Font::Bitmap& size, GlyphBox& box, int& x, int& y);
  void Upload(const Font::Bitmap& bitmap, int x, int y);
  // A glyph of the set baked on the worker: its place in the atlas, kept at Init, until its
  // field is in.
  struct GlyphSlot {
    int x = 0, y = 0, width = 0, height = 0;
    bool pending = false;
  };
  void Upload(const Font::Bitmap& bitmap, const GlyphSlot& slot);
  struct Prebake;
  Font::Bitmap Bake(bool bold, std::uint32_t codepoint);
  void TakePrebaked(bool wait);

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

  struct Program {
    GLuint id = 0;
    GLint units = -1, dim = -1;
  };
  static constexpr int kKinds = 3;  // plain colour, sprite, text (see KindOf)
  std::array<Program, kKinds> programs_{};
  int batchKind_ = -1;
  bool batchOpaque_ = false;
  const engine::SceneObject* cover_ = nullptr;
  float coverAlpha_ = 0.0f;
  float dim_ = 1.0f;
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
  std::unique_ptr<Prebake> prebake_;  // reads the fonts: declared after them, gone before them

  std::unordered_map<const engine::Text*, CachedLayout> layouts_;
  // Layouts whose text went, kept with their storage for the next text drawn anew.
  std::vector<std::unordered_map<const engine::Text*, CachedLayout>::node_type> spareLayouts_;
  LayoutScratch layoutScratch_;
  std::uint64_t frame_ = 0;
  const engine::World* world_ = nullptr;  // being drawn
  UiStats stats_;
};

}  // namespace render
