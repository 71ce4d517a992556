// Fonts and text layout: TrueType faces read with stb_truetype, their glyphs baked into one
// signed-distance atlas (crisp at every scale of the canvas), and the layout that wraps a text
// to its rectangle and shrinks it until it fits. The layout is plain arithmetic on the font's
// metrics, so it is tested without a GL context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/widget.h"

namespace render {

// Where a glyph sits in the atlas and how it is placed, in units of the font size (a glyph
// drawn at size s spans s * (x0, y0) to s * (x1, y1) from the pen, y up).
struct GlyphBox {
  float advance = 0.0f;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
  bool visible = false;  // false for blanks
};

class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Reads a .ttf file; false with a message when it cannot be read or parsed.
  bool Load(const std::filesystem::path& file, std::string* error);

  // Metrics in units of the font size (the em height the text's fontSize names).
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }  // negative
  float lineHeight() const { return ascent_ - descent_ + lineGap_; }
  float Advance(std::uint32_t codepoint) const;
  float Kerning(std::uint32_t left, std::uint32_t right) const;
  bool HasGlyph(std::uint32_t codepoint) const;

  // Bakes the distance field of a glyph: `pixelSize` pixels per font size, `padding` pixels of
  // field around it. Returns an empty bitmap for blanks.
  struct Bitmap {
    int width = 0, height = 0;
    int xoff = 0, yoff = 0;  // top-left offset from the pen, pixels, y down
    std::vector<std::uint8_t> pixels;
  };
  Bitmap BakeDistanceField(std::uint32_t codepoint, float pixelSize, int padding) const;
  // The size and offset BakeDistanceField gives, without the field: a place in an atlas can be
  // kept for a glyph before it is baked.
  Bitmap DistanceFieldBox(std::uint32_t codepoint, float pixelSize, int padding) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  float ascent_ = 0.8f, descent_ = -0.2f, lineGap_ = 0.0f;
  mutable std::map<std::uint32_t, float> advanceCache_;
};

// Decodes UTF-8; bad bytes become U+FFFD.
std::vector<std::uint32_t> DecodeUtf8(std::string_view text);

struct PlacedGlyph {
  std::uint32_t codepoint = 0;
  engine::Vec2 pen{0.0f};  // baseline origin, relative to the rectangle's bottom-left
};

struct TextLayout {
  float size = 0.0f;  // the font size the text was laid out at
  std::vector<PlacedGlyph> glyphs;
  int lines = 0;
  bool fits = true;  // false when even the smallest size overflows the rectangle
};

// Lays `text` out in a rectangle of `box` canvas units: words wrap at the width, "\n" breaks a
// line, lines are centred vertically and aligned as asked. Starts at `fontSize` and shrinks
// until the text fits (not below `minSize`).
TextLayout LayoutText(const Font& font, std::string_view text, engine::Vec2 box, float fontSize,
                      engine::TextAlign align, float minSize = 8.0f);

// The working storage of a layout, kept by a caller that lays texts out again and again (the
// renderer, as captions change): once it has held a text, no longer one needs the heap.
struct LayoutScratch {
  struct Line {
    std::size_t begin = 0, count = 0;  // in `text`
    float width = 0.0f;                // units of the font size
  };
  std::vector<std::uint32_t> codepoints;
  std::vector<std::uint32_t> word;
  std::vector<std::uint32_t> text;  // the lines' codepoints, one line after another
  std::vector<Line> lines;
};

// LayoutText into `out`, whose glyphs' storage is reused: with `scratch` grown to the text,
// a text of no more glyphs than `out` had room for allocates nothing.
void LayoutTextInto(TextLayout& out, LayoutScratch& scratch, const Font& font, std::string_view text,
                    engine::Vec2 box, float fontSize, engine::TextAlign align, float minSize = 8.0f);

// `text` cut into lines no wider than `width` at `fontSize`: at spaces, and inside a word only
// where the word alone is wider (a long path). Every character but the spaces at a break is
// kept, in order.
std::vector<std::string> WrapToWidth(const Font& font, std::string_view text, float fontSize, float width);

}  // namespace render
