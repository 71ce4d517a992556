// The renderer: draws a World into the current GL framebuffer. The scene through the main
// camera first, then the interface canvases, then (when asked) an overlay of lines. No game
// logic: it reads shapes, animators, widgets and the camera, and writes nothing back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/gl.h"
#include "render/poses.h"
#include "render/scene_renderer.h"
#include "render/ui_renderer.h"
#include "render/viewport.h"

namespace engine {
class World;
}

namespace render {

// Debian's fonts-dejavu-core.
inline constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";

class Renderer {
 public:
  // Needs a current GL context (3.3 core or ES 3.0, as `dialect` says). Reads the pose and look
  // libraries from content/poses/ and the fonts from `fontDir`. False with a message otherwise.
  bool Init(GlDialect dialect, const std::filesystem::path& contentRoot, std::string* error,
            const std::filesystem::path& fontDir = kDefaultFontDir);

  // One frame of `world` into a window of `width` x `height` pixels.
  void Draw(engine::World& world, int width, int height);
  // The interface canvases of `world` alone, over what is drawn already (the shell's screens
  // over the game).
  void DrawInterface(engine::World& world, int width, int height);
  void DrawOverlay(const std::vector<std::string>& lines, int width, int height, float topInset = 0.0f);
  // What the frames drawn next show differently from the world (drawing only).
  void SetStaging(const Staging& staging) { scene_.SetStaging(staging); }

  // The canvas placement for a window size (taps map through it).
  static Viewport ViewportFor(int width, int height) { return Viewport::Fit(width, height); }

  // RGBA pixels of the current framebuffer, top row first.
  static std::vector<std::uint8_t> ReadPixels(int width, int height);
  // Writes the current framebuffer as a PNG; false with a message on failure.
  static bool WriteScreenshot(const std::filesystem::path& file, int width, int height, std::string* error);

  // Whether a black fade over the whole canvas is folded into the colours under it (the
  // default) or blended over them as drawn; the two give the same pixels.
  void SetFoldCover(bool fold) { foldCover_ = fold; }

  const PoseLibrary& poses() const { return figures_.poses; }
  const FigureLibraries& figures() const { return figures_; }
  const SceneStats& sceneStats() const { return scene_.stats(); }
  const SceneRenderer& scene() const { return scene_; }
  SceneRenderer& scene() { return scene_; }
  const UiStats& uiStats() const { return ui_.stats(); }
  // The interface's faces, for laying a text out as it will be drawn.
  const Font& font(bool bold) const { return ui_.font(bold); }
  // Before play: every glyph baked up front is in the atlas (UiRenderer::FinishGlyphs).
  void FinishGlyphs() { ui_.FinishGlyphs(); }

 private:
  FigureLibraries figures_;
  SceneRenderer scene_;
  UiRenderer ui_;
  bool foldCover_ = true;
};

}  // namespace render
