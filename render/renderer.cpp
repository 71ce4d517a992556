// Frame composition and screenshots.
#include "render/renderer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <stb_image_write.h>  // screenshots as PNG

#include "engine/content.h"  // ContentFileProblem
#include "engine/output_file.h"  // the screenshot is never written onto a pipe
#include "engine/world.h"

namespace render {

// Stages run in order and the first failure ends the call with its message, so after false the
// later ones have not been set up and nothing should be drawn.
bool Renderer::Init(GlDialect dialect, const std::filesystem::path& contentRoot, std::string* error,
                    const std::filesystem::path& fontDir) {
  if (!figures_.Load(contentRoot, error)) return false;
  if (!scene_.Init(dialect, error)) return false;
  return ui_.Init(dialect, contentRoot, fontDir, error);
}

void Renderer::Draw(engine::World& world, int width, int height) {
  const Viewport viewport = ViewportFor(width, height);
  // The bars outside the canvas stay black; the scene clears the canvas itself (colour and
  // depth once a frame: a clear of every pixel costs a software rasteriser a pass).
  if (!viewport.CoversWindow()) {
    glViewport(0, 0, viewport.windowWidth, viewport.windowHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // A fade over everything is folded into the colours drawn under it instead of blended over
  // them: a software rasteriser saves a blended pass over every pixel, and all of it while
  // the screen is black.
  float coverAlpha = 0.0f;
  const engine::SceneObject* cover = foldCover_ ? ui_.FindCover(world, viewport, figures_.poses, &coverAlpha) : nullptr;
  const float dim = cover ? 1.0f - coverAlpha : 1.0f;
  scene_.Draw(world, figures_, viewport, dim);
  ui_.SetFigureDrawer([this, &viewport](const engine::FigureView& view, engine::Vec2 min, engine::Vec2 max) {
    scene_.SetDim(ui_.dim());
    const int x0 = viewport.x + static_cast<int>(min.x * viewport.scale + 0.5f);
    const int y0 = viewport.y + static_cast<int>(min.y * viewport.scale + 0.5f);
    const int x1 = viewport.x + static_cast<int>(max.x * viewport.scale + 0.5f);
    const int y1 = viewport.y + static_cast<int>(max.y * viewport.scale + 0.5f);
    scene_.DrawFigure(view, figures_, x0, y0, x1 - x0, y1 - y0);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  });
  ui_.Draw(world, viewport, figures_.poses, cover, dim);
  ui_.SetFigureDrawer(nullptr);
  scene_.SetDim(1.0f);
}

void Renderer::DrawInterface(engine::World& world, int width, int height) {
  ui_.Draw(world, ViewportFor(width, height), figures_.poses);
}

void Renderer::DrawOverlay(const std::vector<std::string>& lines, int width, int height, float topInset) {
  ui_.DrawOverlay(lines, ViewportFor(width, height), topInset);
}

std::vector<std::uint8_t> Renderer::ReadPixels(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  // With an alignment of 8, a row 5 pixels wide (20 bytes) would be padded to 24 and overrun the
  // buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows run bottom-up; images top-down.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> row(stride);
  // Swaps mirrored rows; with an odd height the middle one stays where it is.
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* a = pixels.data() + stride * y;
    std::uint8_t* b = pixels.data() + stride * (height - 1 - y);
    std::memcpy(row.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.data(), stride);
  }
  // Blending lowers the framebuffer's alpha, which would show as holes in the PNG.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return pixels;
}

bool Renderer::WriteScreenshot(const std::filesystem::path& file, int width, int height, std::string* error) {
  const std::vector<std::uint8_t> pixels = ReadPixels(width, height);
  // Encoded in memory, then written with every step checked: stb's own file writer does not
  // tell a short write (a full disk) from a whole one.
  std::string png;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 4, pixels.data(), width * 4)) {
    *error = "render: cannot encode the screenshot " + file.string();
    return false;
  }
  std::string why;
  std::FILE* out = engine::OpenOutputFile(file, /*append=*/false, why);
  if (!out) {
    *error = "render: cannot write the screenshot " + file.string() + ": " + why;
    return false;
  }
  int err = 0;
  if (std::fwrite(png.data(), 1, png.size(), out) != png.size() || std::fflush(out) != 0) err = errno;
  if (std::fclose(out) != 0 && err == 0) err = errno;
  if (err != 0) {
    *error = "render: cannot write the screenshot " + file.string() + ": " + std::strerror(err);
    // A partial PNG is worse than none; only a regular file of ours is taken away (not /dev/full).
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) std::filesystem::remove(file, ec);
    return false;
  }
  return true;
}

}  // namespace render
