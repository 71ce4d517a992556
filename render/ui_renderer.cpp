// Interface drawing: widget traversal, sprite cache, glyph atlas and quad batches.
#include "render/ui_renderer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

#include <stb_image.h>  // sprites

#include "engine/animator.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/widget.h"
#include "engine/world.h"

namespace render {

namespace {

using engine::Vec2;
using engine::Vec4;

// Positions come in canvas units with y upward and are mapped to clip space: with uUnits (800,
// 600), the point (400, 150) lands at (0, -0.5).
const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform vec2 uUnits;
uniform float uDim;
out vec2 vUv;
out vec4 vColor;
out float vMode;
void main() {
  vUv = aUv;
  // Every mode's output colour is linear in this one (premultiplied below), so the dim of a
  // folded cover scales it here, once a vertex.
  vColor = vec4(aColor.rgb * uDim, aColor.a);
  vMode = aMode;
  gl_Position = vec4(aPos / uUnits * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A program per kind of quad, so that a plain colour (the answer buttons, the bands) costs a
// software rasteriser no texture work and no branch per pixel. Output is premultiplied;
// sprites are premultiplied when loaded.
const char* kUiFragments[] = {
    R"(
in vec4 vColor;
out vec4 fragColor;
void main() {
  fragColor = vec4(vColor.rgb * vColor.a, vColor.a);
}
)",
    R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 t = texture(uTexture, vUv);
  fragColor = t * vec4(vColor.rgb * vColor.a, vColor.a);
}
)",
    R"(
in vec2 vUv;
in vec4 vColor;
in float vMode;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  float d = texture(uTexture, vUv).r;
  float w = max(fwidth(d), 1e-4);
  float coverage = clamp((d - 0.5) / w + 0.5, 0.0, 1.0);
  // Light text gets a soft dark rim, so it reads over a bright sky as over a dark wall.
  float rim = vMode > 2.5 ? 0.45 * clamp((d - 0.34) / w + 0.5, 0.0, 1.0) : 0.0;
  float a = vColor.a * (coverage + rim * (1.0 - coverage));
  fragColor = vec4(vColor.rgb * vColor.a * coverage, a);
}
)"};

// The program of a vertex mode: 0 colour, 1 sprite, 2 and 3 text.
int KindOf(float mode) { return mode < 0.5f ? 0 : mode < 1.5f ? 1 : 2; }

// Distance fields are baked at this many pixels per font size, with this much margin.
constexpr float kBakeSize = 40.0f;
constexpr int kBakePadding = 5;

// Bit 32 lies above any 32-bit code point, so both fonts share one map without clashing: regular
// 'A' is 65, bold 'A' is 4294967361.
std::uint64_t GlyphKey(bool bold, std::uint32_t cp) { return (bold ? (1ull << 32) : 0ull) | cp; }

// The set baked up front: printable ASCII, regular then bold.
constexpr std::uint32_t kFirstPrebaked = 33, kEndPrebaked = 127;
// The end is exclusive, so this is 127 - 33 = 94 glyphs a font, 188 in both. The space (32) is
// left out and goes through Glyph when first shown.
constexpr std::size_t kPrebakedPerFont = kEndPrebaked - kFirstPrebaked;

// A browser build without threads bakes the set in Init.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kPrebakeOnWorker = false;
#else
constexpr bool kPrebakeOnWorker = true;
#endif

}  // namespace

// The worker's bitmaps are its own until `done`; the fonts it reads are only read meanwhile.
struct UiRenderer::Prebake {
  // Sized up front, so the worker writes into existing elements and the vector never reallocates
  // while the thread runs.
  std::vector<Font::Bitmap> bitmaps = std::vector<Font::Bitmap>(2 * kPrebakedPerFont);
  // A pending slot has its place in the atlas but not yet its pixels.
  std::vector<GlyphSlot> slots = std::vector<GlyphSlot>(2 * kPrebakedPerFont);  // the main thread's
  // Looked at between glyphs, so a join after setting it waits for one bake at most.
  std::atomic<bool> stop{false};
  // Set after the last bitmap of both fonts; a worker that was stopped early never sets it.
  std::atomic<bool> done{false};
  std::thread worker;

  // Joined here because the thread writes into `bitmaps`, and because destroying a std::thread
  // that is still joinable ends the program.
  ~Prebake() {
    stop = true;
    if (worker.joinable()) worker.join();
  }
  // Regular glyphs come first, then bold: 'A' (65) is 32 in regular and 94 + 32 = 126 in bold.
  // `cp` must lie in the prebaked range, or the index runs outside the vectors.
  static std::size_t Index(bool bold, std::uint32_t cp) {
    return (bold ? kPrebakedPerFont : 0) + (cp - kFirstPrebaked);
  }
};

// Gives a glyph's distance field, from the worker's set once that is complete, else baked on the
// calling thread. A finished bitmap is moved out, so it can be taken only once; Glyph clears the
// slot's pending flag straight after, which keeps TakePrebaked from reading the emptied one.
Font::Bitmap UiRenderer::Bake(bool bold, std::uint32_t codepoint) {
  // The acquire pairs with the worker's release store: seeing `done` true means that every
  // bitmap's contents are visible here too.
  if (prebake_ && codepoint >= kFirstPrebaked && codepoint < kEndPrebaked &&
      prebake_->done.load(std::memory_order_acquire))
    return std::move(prebake_->bitmaps[Prebake::Index(bold, codepoint)]);
  // Not baked yet: this frame shows it, so it is baked here (the worker's copy goes unused).
  return (bold ? bold_ : regular_).BakeDistanceField(codepoint, kBakeSize, kBakePadding);
}

// Moves the worker's finished set into the atlas. Without `wait` it returns at once while the
// worker is still busy; with it, the join blocks until the set is complete.
void UiRenderer::TakePrebaked(bool wait) {
  if (!prebake_ || (!wait && !prebake_->done.load(std::memory_order_acquire))) return;
  // When `wait` skipped the look at `done`, it is this join that makes the bitmaps readable here.
  if (prebake_->worker.joinable()) prebake_->worker.join();
  for (std::size_t i = 0; i < prebake_->slots.size(); ++i) {
    // Slots that Glyph has already filled, and those that never got a place, are not pending and
    // are passed over.
    if (prebake_->slots[i].pending) Upload(prebake_->bitmaps[i], prebake_->slots[i]);
  }
  // From here on Glyph and Bake see no prebake and take the ordinary path.
  prebake_.reset();
}

// The place was kept from DistanceFieldBox's measure and the pixels come from BakeDistanceField.
// If the two disagree, writing them could run over a neighbouring glyph, so the place keeps its
// zero texels, which the text program draws as nothing.
void UiRenderer::Upload(const Font::Bitmap& bitmap, const GlyphSlot& slot) {
  if (bitmap.width != slot.width || bitmap.height != slot.height) {
    engine::Log::Error("render", "a glyph's distance field does not fit the place kept for it; it is not shown");
    return;
  }
  Upload(bitmap, slot.x, slot.y);
}

// Defined here rather than in the header because the unique_ptr to Prebake needs the complete
// type, which only this file has.
UiRenderer::UiRenderer() = default;

UiRenderer::~UiRenderer() {
  // First, so that the worker is joined before the fonts it reads through `this` are destroyed.
  // The deletes below need the GL context to be still current.
  prebake_.reset();
  for (auto& [path, texture] : sprites_) {
    if (texture.id) glDeleteTextures(1, &texture.id);
  }
  if (white_) glDeleteTextures(1, &white_);
  if (atlas_) glDeleteTextures(1, &atlas_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  for (const Program& program : programs_) {
    if (program.id) glDeleteProgram(program.id);
  }
}

// Loads the fonts, builds the programs, the vertex layout and the textures, then starts the glyph
// set, which needs both the fonts and the atlas. It stops at the first font or program that fails;
// what was made by then is released by the destructor.
bool UiRenderer::Init(GlDialect dialect, const std::filesystem::path& contentRoot,
                      const std::filesystem::path& fontDir, std::string* error) {
  contentRoot_ = contentRoot;
  if (!regular_.Load(fontDir / "DejaVuSans.ttf", error)) return false;
  if (!bold_.Load(fontDir / "DejaVuSans-Bold.ttf", error)) return false;
  // `kind` indexes kUiFragments in the order that KindOf returns, so the two must change together.
  for (int kind = 0; kind < kKinds; ++kind) {
    Program& program = programs_[kind];
    program.id = BuildProgram(dialect, kUiVertex, kUiFragments[kind], error);
    if (!program.id) return false;
    program.units = glGetUniformLocation(program.id, "uUnits");
    program.dim = glGetUniformLocation(program.id, "uDim");
    // Sprites are read from unit 0, the glyph atlas from unit 1.
    glUseProgram(program.id);
    // The plain colour program has no uTexture: its location is -1, which glUniform1i ignores.
    glUniform1i(glGetUniformLocation(program.id, "uTexture"), kind == 2 ? 1 : 0);
  }

  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  // The vertex array remembers the buffer bound at this call, so vbo_ has to be bound before it.
  // Flush may later give that buffer new storage, but must keep its name.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, mode)));
  glBindVertexArray(0);

  // A 1x1 white texture stands in for "no sprite" so every batch binds something.
  const unsigned char white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glGenTextures(1, &atlas_);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  // Zero reads as far outside any glyph, so the gaps between glyphs and the places still waiting
  // for their pixels draw nothing.
  std::vector<unsigned char> empty(static_cast<std::size_t>(atlasSize_) * atlasSize_, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasSize_, atlasSize_, 0, GL_RED, GL_UNSIGNED_BYTE, empty.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The printable ASCII set up front (on a worker, behind the first frame); anything else is
  // baked when first shown.
  if (!kPrebakeOnWorker) {
    // Without a worker, Glyph places, bakes and uploads each one here, and prebake_ stays null.
    for (bool bold : {false, true}) {
      for (std::uint32_t cp = kFirstPrebaked; cp < kEndPrebaked; ++cp) Glyph(bold, cp);
    }
    return true;
  }
  prebake_ = std::make_unique<Prebake>();
  // Their places are kept now, in the order baking them here would give, so that the atlas, and
  // so every picture, is the same however the first frames race the worker.
  for (bool bold : {false, true}) {
    const Font& font = bold ? bold_ : regular_;
    for (std::uint32_t cp = kFirstPrebaked; cp < kEndPrebaked; ++cp) {
      const std::uint64_t key = GlyphKey(bold, cp);
      if (glyphs_.count(key)) continue;
      if (!font.HasGlyph(cp)) {
        // Takes the replacement mark's box and keeps no slot; the worker's bitmap for this
        // character is then never uploaded.
        Glyph(bold, cp);
        continue;
      }
      GlyphBox box;
      box.advance = font.Advance(cp);
      // Only the size and offsets are used here; the pixels come later.
      const Font::Bitmap size = font.DistanceFieldBox(cp, kBakeSize, kBakePadding);
      GlyphSlot& slot = prebake_->slots[Prebake::Index(bold, cp)];
      // A glyph that is empty or finds no room keeps its advance, so the text around it is still
      // spaced right, but it is never pending or marked visible.
      if (size.width > 0 && size.height > 0 && Place(size, box, slot.x, slot.y)) {
        slot.width = size.width;
        slot.height = size.height;
        slot.pending = true;
      }
      // Entered before its pixels exist; Glyph sees the pending slot and fills it if the character
      // is shown first.
      glyphs_[key] = box;
    }
  }
  // Started only once all places are kept. The worker touches the fonts, its bitmaps and the two
  // flags, and leaves glyphs_, the slots and GL to the main thread. It holds `this`, so the
  // renderer must stay where it is until the join.
  prebake_->worker = std::thread([this, prebake = prebake_.get()] {
    for (bool bold : {false, true}) {
      const Font& font = bold ? bold_ : regular_;
      for (std::uint32_t cp = kFirstPrebaked; cp < kEndPrebaked; ++cp) {
        // Relaxed is enough, as no other data is read on the strength of this flag.
        if (prebake->stop.load(std::memory_order_relaxed)) return;
        prebake->bitmaps[Prebake::Index(bold, cp)] = font.BakeDistanceField(cp, kBakeSize, kBakePadding);
      }
    }
    prebake->done.store(true, std::memory_order_release);
  });
  return true;
}

// Finds a character's box, making it on first use: a known one is returned at once, a missing one
// borrows the replacement mark's box, and a new one is measured, baked, placed and uploaded. Each
// outcome is stored, so the work is done once per font and character.
const GlyphBox* UiRenderer::Glyph(bool bold, std::uint32_t codepoint) {
  const std::uint64_t key = GlyphKey(bold, codepoint);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) {
    // Placed at Init and shown before the worker is done: its field is baked here.
    if (prebake_ && codepoint >= kFirstPrebaked && codepoint < kEndPrebaked) {
      GlyphSlot& slot = prebake_->slots[Prebake::Index(bold, codepoint)];
      if (slot.pending) {
        // The place was fixed in Init, so filling it early changes nothing in the atlas's layout.
        Upload(Bake(bold, codepoint), slot);
        slot.pending = false;
      }
    }
    return &it->second;
  }
  const Font& font = bold ? bold_ : regular_;
  GlyphBox box;
  if (!font.HasGlyph(codepoint)) {
    // Shown as the font's replacement mark, measured as laid out.
    if (codepoint != 0xFFFD && codepoint != '?') {
      // U+FFFD and '?' are kept out of this branch, so the recursion goes one level deep at most.
      // The box is copied, and both characters then share one place in the atlas.
      const GlyphBox* fallback = Glyph(bold, font.HasGlyph(0xFFFD) ? 0xFFFD : '?');
      if (fallback) box = *fallback;
    }
    return &(glyphs_[key] = box);
  }
  box.advance = font.Advance(codepoint);
  const Font::Bitmap bitmap = Bake(bold, codepoint);
  int x = 0, y = 0;
  if (bitmap.width > 0 && bitmap.height > 0 && Place(bitmap, box, x, y)) Upload(bitmap, x, y);
  return &(glyphs_[key] = box);
}

// Packs glyphs left to right in rows, each row as tall as its tallest glyph, with a texel between
// neighbours so that linear filtering does not pick up the next one. Widths 30 and 25 go to x 0
// and 31, and the next starts at 57.
bool UiRenderer::Place(const Font::Bitmap& size, GlyphBox& box, int& x, int& y) {
  // The gap counts as well: in an atlas 100 wide, a glyph of 20 at x 80 needs 101 and moves to the
  // next row.
  if (shelfX_ + size.width + 1 > atlasSize_) {
    shelfX_ = 0;
    shelfY_ += shelfHeight_ + 1;
    shelfHeight_ = 0;
  }
  if (shelfY_ + size.height + 1 > atlasSize_) {
    if (!atlasFull_) engine::Log::Warning("render", "the glyph atlas is full; further new glyphs are not shown");
    // This only keeps the warning from repeating; later glyphs are still tried, and a lower one
    // may fit.
    atlasFull_ = true;
    return false;
  }
  x = shelfX_;
  y = shelfY_;
  const float inv = 1.0f / static_cast<float>(atlasSize_);
  box.u0 = static_cast<float>(x) * inv;
  box.v0 = static_cast<float>(y) * inv;
  box.u1 = static_cast<float>(x + size.width) * inv;
  box.v1 = static_cast<float>(y + size.height) * inv;
  // Kept in units of the font size, so one bake serves every size: an xoff of -5 and a width of 30
  // give -0.125 to 0.625, which at size 20 is -2.5 to 12.5.
  box.x0 = static_cast<float>(size.xoff) / kBakeSize;
  box.x1 = static_cast<float>(size.xoff + size.width) / kBakeSize;
  // Bitmap offsets run downward from the baseline and the canvas runs upward, hence the signs: a
  // yoff of -30 and a height of 35 give a top of 0.75 and a bottom of -0.125.
  box.y1 = static_cast<float>(-size.yoff) / kBakeSize;
  box.y0 = static_cast<float>(-size.yoff - size.height) / kBakeSize;
  box.visible = true;
  shelfX_ += size.width + 1;
  shelfHeight_ = std::max(shelfHeight_, size.height);
  return true;
}

// Binds the atlas on the active unit, which while widgets are drawn is the sprites' unit 0. That
// does not disturb a batch being gathered, since Flush binds the batch's own texture before
// drawing.
void UiRenderer::Upload(const Font::Bitmap& bitmap, int x, int y) {
  glBindTexture(GL_TEXTURE_2D, atlas_);
  // The rows are tightly packed single bytes; under GL's default alignment of 4, a row 13 wide
  // would be read as 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, bitmap.width, bitmap.height, GL_RED, GL_UNSIGNED_BYTE,
                  bitmap.pixels.data());
}

// Loads a sprite on first use and keeps it by path for the renderer's life.
const UiRenderer::Texture& UiRenderer::Sprite(const std::string& path) {
  auto it = sprites_.find(path);
  if (it != sprites_.end()) return it->second;
  Texture texture;
  const std::filesystem::path file = contentRoot_ / path;
  int width = 0, height = 0, channels = 0;
  // The 4 forces RGBA whatever the file holds, which the loop below relies on.
  unsigned char* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 4);
  if (!pixels) {
    engine::Log::Warning("render", "sprite " + path + " cannot be loaded (" +
                                       (stbi_failure_reason() ? stbi_failure_reason() : "unknown") +
                                       "); drawn as its colour");
    // The failure is kept too, with id 0, so the file is tried and warned about once and
    // DrawWidgets falls back to the plain colour.
    return sprites_[path] = texture;
  }
  // Premultiplied, so filtering never bleeds the colour of transparent texels.
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    unsigned char* p = pixels + i * 4;
    // Adding 127 rounds to the nearest: 201 at alpha 100 is 78.8 and becomes 79, where plain
    // division would give 78.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>((p[c] * p[3] + 127) / 255);
  }
  glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  stbi_image_free(pixels);
  texture.width = width;
  texture.height = height;
  return sprites_[path] = texture;
}

// Sets all the GL state the batches rely on except the viewport, which is the caller's. It drops
// any gathered quads, so a caller in the middle of a frame must Flush first.
void UiRenderer::Begin(Vec2 units) {
  units_ = units;
  for (const Program& program : programs_) {
    glUseProgram(program.id);
    glUniform2f(program.units, units.x, units.y);
    glUniform1f(program.dim, dim_);
  }
  // No quad has kind -1, so the first PushQuad always opens a new batch; its Flush finds nothing
  // gathered and returns before using -1 as an index.
  batchKind_ = -1;
  // The atlas stays on unit 1 for the whole pass, and unit 0 is left active for Flush to bind
  // sprites on.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Matches the premultiplied output: black at alpha 0.6 over white leaves 0 + 1 * 0.4.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  batchTexture_ = white_;
  vertices_.clear();
}

// Adds a quad to the current batch, first drawing that batch if this quad cannot join it. `min` is
// the lower left corner. Colours and text pass batchTexture_ itself, so they never split a batch
// over a texture they do not use.
void UiRenderer::PushQuad(Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax, Vec4 color, float mode,
                          GLuint texture) {
  if (dim_ <= 0.0f) return;  // under an opaque cover
  // A batch is one program and one sprite; the quads keep their order across batches.
  const int kind = KindOf(mode);
  // An opaque plain colour replaces what is under it, as its blend would: drawn unblended, the
  // rasteriser does not read the pixels under it.
  const bool opaque = kind == 0 && color.a >= 1.0f;
  if (texture != batchTexture_ || kind != batchKind_ || opaque != batchOpaque_) {
    Flush();
    batchTexture_ = texture;
    batchKind_ = kind;
    batchOpaque_ = opaque;
  }
  // The lower corners take uvMax.y, because image rows run from the top while the canvas runs
  // upward.
  const Vertex a{min.x, min.y, uvMin.x, uvMax.y, color.r, color.g, color.b, color.a, mode};
  const Vertex b{max.x, min.y, uvMax.x, uvMax.y, color.r, color.g, color.b, color.a, mode};
  const Vertex c{max.x, max.y, uvMax.x, uvMin.y, color.r, color.g, color.b, color.a, mode};
  const Vertex d{min.x, max.y, uvMin.x, uvMin.y, color.r, color.g, color.b, color.a, mode};
  vertices_.insert(vertices_.end(), {a, b, c, a, c, d});
  ++stats_.quads;
}

// Draws the gathered quads in one call. It has to run before anything they depend on changes:
// program, sprite, blending or dim.
void UiRenderer::Flush() {
  if (vertices_.empty()) return;
  glUseProgram(programs_[batchKind_].id);
  glBindTexture(GL_TEXTURE_2D, batchTexture_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const std::size_t bytes = vertices_.size() * sizeof(Vertex);
  // Grows to twice the need and never shrinks: 60 vertices make room for 120, and frames up to
  // that size reuse the storage.
  if (bytes > vboCapacity_) {
    vboCapacity_ = bytes * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCapacity_), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
  if (batchOpaque_) glDisable(GL_BLEND);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
  // Begin turns blending on only once, so it is put back for the batches that follow.
  if (batchOpaque_) glEnable(GL_BLEND);
  ++stats_.drawCalls;
  vertices_.clear();
}

// `origin` is the layout's lower left corner on the canvas, and `scale` stretches pens and glyphs
// alike.
void UiRenderer::PushText(const TextLayout& layout, bool bold, Vec2 origin, Vec2 scale, Vec4 color) {
  const float luminance = 0.2126f * color.r + 0.7152f * color.g + 0.0722f * color.b;
  // Light colours take the rimmed mode: the overlay's (1, 1, 0.6) has a luminance of about 0.97
  // and gets mode 3, pure red has 0.21 and gets 2.
  const float mode = luminance > 0.6f ? 3.0f : 2.0f;
  for (const PlacedGlyph& placed : layout.glyphs) {
    // May bake and upload a glyph while quads are waiting; its pixels are in the atlas before the
    // Flush that draws it.
    const GlyphBox* box = Glyph(bold, placed.codepoint);
    if (!box || !box->visible) continue;
    const Vec2 pen = origin + placed.pen * scale;
    const Vec2 min = pen + Vec2(box->x0, box->y0) * layout.size * scale;
    const Vec2 max = pen + Vec2(box->x1, box->y1) * layout.size * scale;
    // Atlas rows run top-down, like the bitmaps; the quad's top takes v0.
    PushQuad(min, max, {box->u0, box->v0}, {box->u1, box->v1}, color, mode, batchTexture_);
  }
}

void UiRenderer::DrawText(const engine::Text& text, const engine::SceneObject& object) {
  const auto* rect = object.GetComponent<engine::RectTransform>();
  if (!rect || text.text.empty() || text.color.a * look_.alpha <= 0.0f) return;
  const engine::ScreenRect base = rect->Rect();
  const engine::ScreenRect scaled = rect->ScaledRect();
  const Vec2 baseSize = base.Size();
  const Vec2 scaledSize = scaled.Size();
  // Written as "not above zero" so that a NaN size is turned away too; baseSize is a divisor
  // below.
  if (!(baseSize.x > 0.0f && baseSize.y > 0.0f) || !(scaledSize.x > 0.0f && scaledSize.y > 0.0f)) return;

  // Laid out at the unscaled size, then scaled with the rectangle, so a growing button's
  // caption grows with it instead of re-wrapping every frame.
  auto found = layouts_.find(&text);
  if (found == layouts_.end()) {
    // A text drawn anew takes the storage of one that went, when there is one.
    if (spareLayouts_.empty()) {
      found = layouts_.try_emplace(&text).first;
      // Room to keep every layout there is once its text goes.
      if (spareLayouts_.capacity() < layouts_.size()) spareLayouts_.reserve(2 * layouts_.size());
    } else {
      // A map node taken out of the map lets its key be changed, so the entry and its buffers are
      // reused without allocating.
      auto node = std::move(spareLayouts_.back());
      spareLayouts_.pop_back();
      node.key() = &text;
      // Frame 0 forces a new layout, even if the old text's values happen to match the new one's.
      node.mapped().frame = 0;
      found = layouts_.insert(std::move(node)).position;
    }
  }
  CachedLayout& cached = found->second;
  // The key is only an address, which a later Text may come to share, so every input of the layout
  // is compared. Colour is not one of them and may change freely.
  if (cached.text != text.text || cached.box != baseSize || cached.fontSize != text.fontSize ||
      cached.align != static_cast<int>(text.align) || cached.bold != text.bold || cached.frame == 0) {
    cached.text = text.text;
    cached.box = baseSize;
    cached.fontSize = text.fontSize;
    cached.align = static_cast<int>(text.align);
    cached.bold = text.bold;
    LayoutTextInto(cached.layout, layoutScratch_, text.bold ? bold_ : regular_, text.text, baseSize,
                   text.fontSize, text.align);
  }
  // Draw's sweep keeps the layouts stamped with the current frame.
  cached.frame = frame_;
  cached.world = world_;
  ++stats_.texts;
  Vec4 color = text.color;
  color.a *= look_.alpha;
  // A button of 200 x 50 grown to 220 x 55 draws its caption at 1.1 times the size, on top of any
  // animation's scale.
  PushText(cached.layout, text.bold, look_.Apply(scaled.min), scaledSize / baseSize * look_.scale, color);
}

// Draws a widget's image, then its figure, then its text, then its children over them. An inactive
// widget hides its whole subtree.
void UiRenderer::DrawWidgets(const engine::SceneObject& object) {
  if (!object.activeSelf()) return;
  const auto* rect = object.GetComponent<engine::RectTransform>();
  // An animation's scale and alpha reach the children through look_, which is put back on the way
  // out so that siblings are not affected.
  const Look outer = look_;
  if (const auto* animator = object.GetComponent<engine::Animator>(); animator && rect && poses_) {
    const WidgetPose pose = poses_->EvaluateWidget(*animator);
    if (pose.scale != 1.0f || pose.alpha != 1.0f) {
      const Vec2 centre = look_.Apply(rect->ScaledRect().Center());
      // Keeps the widget's centre in place: with offset 0, scale 1 and centre 100, a pose scale of
      // 0.5 gives offset 50, and 50 + 100 * 0.5 is still 100.
      look_.offset = centre + (look_.offset - centre) * pose.scale;
      look_.scale *= pose.scale;
      look_.alpha *= pose.alpha;
    }
  }
  // The cover's image is not drawn, as the dim of everything before it stands in for it. The quads
  // already gathered must be flushed before the dim changes, because it is a uniform read when
  // they are drawn.
  const bool isCover = &object == cover_;
  if (isCover) {
    // What follows the cover is drawn as it is.
    Flush();
    SetDim(1.0f);
  }
  if (const auto* image = object.GetComponent<engine::Image>();
      image && rect && !isCover && image->color.a * look_.alpha > 0.0f) {
    const engine::ScreenRect r = rect->ScaledRect();
    if (r.max.x > r.min.x && r.max.y > r.min.y && look_.scale > 0.0f) {
      Vec4 color = image->color;
      color.a *= look_.alpha;
      const Vec2 min = look_.Apply(r.min);
      const Vec2 max = look_.Apply(r.max);
      const Texture* texture = image->sprite.empty() ? nullptr : &Sprite(image->sprite.path);
      if (texture && texture->id) {
        PushQuad(min, max, {0, 0}, {1, 1}, color, 1.0f, texture->id);
      } else {
        PushQuad(min, max, {0, 0}, {1, 1}, color, 0.0f, batchTexture_);
      }
    }
  }
  if (const auto* view = object.GetComponent<engine::FigureView>();
      view && rect && view->figure && figureDrawer_ && look_.alpha > 0.0f && look_.scale > 0.0f && dim_ > 0.0f) {
    // The 3D pass changes the GL state; the widgets after it start a fresh batch.
    Flush();
    const engine::ScreenRect r = rect->ScaledRect();
    // The drawer gets the corners in canvas units. It must leave the viewport as it found it,
    // since Begin does not set that again.
    figureDrawer_(*view, look_.Apply(r.min), look_.Apply(r.max));
    Begin(units_);
  }
  if (const auto* text = object.GetComponent<engine::Text>()) DrawText(*text, object);
  for (const engine::SceneObject* child : object.children()) DrawWidgets(*child);
  look_ = outer;
}

// Looks for the topmost canvases and hands each to DrawWidgets, which walks everything below it;
// going on past a canvas would draw nested ones twice.
void UiRenderer::VisitRoots(const engine::SceneObject& object) {
  if (!object.activeSelf()) return;
  if (object.GetComponent<engine::Canvas>()) {
    DrawWidgets(object);
    return;
  }
  for (const engine::SceneObject* child : object.children()) VisitRoots(*child);
}

// Reaches every program, since the next batch may use any of them. Flush selects its own program,
// so the one left in use here does not matter.
void UiRenderer::SetDim(float dim) {
  dim_ = dim;
  for (const Program& program : programs_) {
    glUseProgram(program.id);
    glUniform1f(program.dim, dim_);
  }
}

// Walks in DrawWidgets' order and lets a later match replace an earlier one, so the topmost cover
// wins. `animated` passes down the tree, because a parent's scale or fade changes what its
// children cover. poses_ must be set first, as FindCover does.
void UiRenderer::FindCoverIn(const engine::SceneObject& object, bool animated) {
  if (!object.activeSelf()) return;
  const auto* rect = object.GetComponent<engine::RectTransform>();
  if (const auto* animator = object.GetComponent<engine::Animator>(); animator && rect) {
    const WidgetPose pose = poses_->EvaluateWidget(*animator);
    animated = animated || pose.scale != 1.0f || pose.alpha != 1.0f;
  }
  if (const auto* image = object.GetComponent<engine::Image>(); image && rect && !animated) {
    const engine::ScreenRect r = rect->ScaledRect();
    // Only pure black over the whole canvas can be folded: at alpha 0.25 it leaves 0.75 of each
    // colour beneath it, which is the same as multiplying by 0.75.
    if (image->sprite.empty() && image->color.r == 0.0f && image->color.g == 0.0f && image->color.b == 0.0f &&
        image->color.a > 0.0f && r.min.x <= 0.0f && r.min.y <= 0.0f && r.max.x >= units_.x &&
        r.max.y >= units_.y) {
      cover_ = &object;
      coverAlpha_ = std::min(image->color.a, 1.0f);
    }
  }
  for (const engine::SceneObject* child : object.children()) FindCoverIn(*child, animated);
}

// Descends as VisitRoots does, so the search considers the canvases that Draw will draw.
void UiRenderer::FindCoverRoot(const engine::SceneObject& object) {
  if (!object.activeSelf()) return;
  if (object.GetComponent<engine::Canvas>()) {
    FindCoverIn(object, false);
    return;
  }
  for (const engine::SceneObject* child : object.children()) FindCoverRoot(*child);
}

// Meant to run before Draw, which takes the cover found here. The canvas size is set now because
// Begin has not yet run for the frame. With no cover it returns null and an alpha of 0.
const engine::SceneObject* UiRenderer::FindCover(engine::World& world, const Viewport& viewport,
                                                 const PoseLibrary& poses, float* alpha) {
  poses_ = &poses;
  units_ = viewport.canvas;
  cover_ = nullptr;
  coverAlpha_ = 0.0f;
  world.ForEachRoot([this](const engine::SceneObject& root) { FindCoverRoot(root); });
  *alpha = coverAlpha_;
  return cover_;
}

void UiRenderer::Draw(engine::World& world, const Viewport& viewport, const PoseLibrary& poses,
                      const engine::SceneObject* cover, float dim) {
  // Takes the worker's glyphs if they are ready and never waits for them, so a frame is not held
  // up.
  TakePrebaked(false);
  stats_ = {};
  poses_ = &poses;
  look_ = Look{};
  // Raised before any text is drawn, so a layout with an older stamp was not used in this frame.
  ++frame_;
  cover_ = cover;
  // Without a cover there is no point at which the dim would end, so `dim` is ignored.
  dim_ = cover ? dim : 1.0f;
  world_ = &world;
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  Begin(viewport.canvas);
  world.ForEachRoot([this](const engine::SceneObject& root) { VisitRoots(root); });
  Flush();
  cover_ = nullptr;
  // After the last Flush, so the overlay's quads start undimmed.
  SetDim(1.0f);
  // Layouts of this world's texts that were not drawn this time go (their widget may be gone),
  // their storage kept for the next new text; those of the other world drawn in the frame (the
  // game under the shell's menus) stay.
  for (auto it = layouts_.begin(); it != layouts_.end();) {
    const auto next = std::next(it);
    // The text behind the key may be gone already; the key is never followed, only the entry's own
    // fields are read.
    if (it->second.world == &world && it->second.frame != frame_) spareLayouts_.push_back(layouts_.extract(it));
    it = next;
  }
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

// Draws in window pixels rather than canvas units, over the whole window, with the lines in a box
// at the top left.
void UiRenderer::DrawOverlay(const std::vector<std::string>& lines, const Viewport& viewport, float topInset) {
  if (lines.empty()) return;
  glViewport(0, 0, viewport.windowWidth, viewport.windowHeight);
  const Vec2 units{static_cast<float>(viewport.windowWidth), static_cast<float>(viewport.windowHeight)};
  Begin(units);
  // As large on a phone's dense screen as on a desktop's, and cut into lines that fit the
  // window's width: a save's warning is read by the player on the narrowest phone.
  const float size = std::max(18.0f, 28.0f * viewport.scale);
  const float lineHeight = regular_.lineHeight() * size;
  // Margins of 8 on each side and 12 of padding make the 28: a window 400 wide leaves 372 for
  // text. It never goes below one font size, however narrow the window.
  const float room = std::max(size, units.x - 28.0f);  // the box's margins and padding
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    for (std::string& piece : WrapToWidth(regular_, line, size, room)) wrapped.push_back(std::move(piece));
  }
  float width = 0.0f;
  std::vector<TextLayout> layouts;
  for (const std::string& line : wrapped) {
    TextLayout layout =
        LayoutText(regular_, line, {2000.0f, lineHeight}, size, engine::TextAlign::left, size);
    float right = 0.0f;
    // A line ends at its last glyph's pen plus advance; the widest line sets the box's width.
    for (const PlacedGlyph& g : layout.glyphs) right = std::max(right, g.pen.x + regular_.Advance(g.codepoint) * size);
    width = std::max(width, right);
    layouts.push_back(std::move(layout));
  }
  const float top = units.y - 8.0f - std::max(topInset, 0.0f);  // clear of a notch
  // The 12 is 6 above and 6 below: two lines of height 20 make a box of 52, with origins 26 and 46
  // below its top.
  const float boxHeight = lineHeight * static_cast<float>(layouts.size()) + 12.0f;
  // Pushed before the text, since quads are drawn in the order they are pushed.
  PushQuad({8.0f, top - boxHeight}, {8.0f + width + 12.0f, top}, {0, 0}, {1, 1}, {0, 0, 0, 0.6f}, 0.0f,
           batchTexture_);
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const Vec2 origin{14.0f, top - 6.0f - lineHeight * static_cast<float>(i + 1)};
    PushText(layouts[i], false, origin, {1.0f, 1.0f}, {1.0f, 1.0f, 0.6f, 1.0f});
  }
  Flush();
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

}  // namespace render
