// TrueType metrics and distance fields through stb_truetype; word wrapping and shrink-to-fit.
#include "render/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

#include <stb_truetype.h>  // glyph metrics, kerning and signed distance fields

namespace render {

struct Font::Impl {
  // stb_truetype keeps a pointer into these bytes instead of copying them, so they must live,
  // unmoved, as long as `info` is used.
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  float scale = 1.0f;  // font units to units of the font size
};

Font::Font() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because destroying the unique_ptr needs the full type.
Font::~Font() = default;

// A file that cannot be opened leaves the face loaded earlier untouched, since nothing is assigned
// before that test.
bool Font::Load(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "render: font " + file.string() + " cannot be read (install fonts-dejavu-core)";
    return false;
  }
  impl_->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int offset = stbtt_GetFontOffsetForIndex(impl_->data.data(), 0);
  if (impl_->data.size() < 12 || offset < 0 || !stbtt_InitFont(&impl_->info, impl_->data.data(), offset)) {
    *error = "render: font " + file.string() + " is not a TrueType font";
    return false;
  }
  // The font size names the height from the lowest descender to the highest ascender.
  impl_->scale = stbtt_ScaleForPixelHeight(&impl_->info, 1.0f);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &ascent, &descent, &gap);
  // The scale makes ascent minus descent equal 1. With an ascent of 1900 and a descent of -500
  // font units it is 1/2400, giving about 0.79 and -0.21.
  ascent_ = static_cast<float>(ascent) * impl_->scale;
  descent_ = static_cast<float>(descent) * impl_->scale;
  lineGap_ = static_cast<float>(gap) * impl_->scale;
  // Cached advances are already scaled for the previous face, so they would misplace glyphs of the
  // new one.
  advanceCache_.clear();
  return true;
}

// Before a face is loaded every character is half the font size wide, so text can still be laid
// out. The method is const but fills the cache, so threads sharing a Font must not call it at the
// same time.
float Font::Advance(std::uint32_t codepoint) const {
  if (impl_->data.empty()) return 0.5f;
  auto it = advanceCache_.find(codepoint);
  if (it != advanceCache_.end()) return it->second;
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&impl_->info, static_cast<int>(codepoint), &advance, &bearing);
  const float value = static_cast<float>(advance) * impl_->scale;
  advanceCache_[codepoint] = value;
  return value;
}

float Font::Kerning(std::uint32_t left, std::uint32_t right) const {
  if (impl_->data.empty()) return 0.0f;
  return static_cast<float>(
             stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(left), static_cast<int>(right))) *
         impl_->scale;
}

bool Font::HasGlyph(std::uint32_t codepoint) const {
  // Glyph index 0 is TrueType's missing-glyph entry, so it means the face has no shape for this
  // character.
  return !impl_->data.empty() && stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(codepoint)) != 0;
}

// `padding` must be above zero because it divides. With a padding of 8 the field changes by 16 per
// pixel: 3 pixels outside the outline it holds 80, and inside it climbs until it stops at 255.
Font::Bitmap Font::BakeDistanceField(std::uint32_t codepoint, float pixelSize, int padding) const {
  Bitmap bitmap;
  if (impl_->data.empty()) return bitmap;
  // 128 marks the outline; the field falls to 0 `padding` pixels outside it.
  const float pixelDistScale = 128.0f / static_cast<float>(padding);
  unsigned char* sdf =
      stbtt_GetCodepointSDF(&impl_->info, impl_->scale * pixelSize, static_cast<int>(codepoint), padding, 128,
                            pixelDistScale, &bitmap.width, &bitmap.height, &bitmap.xoff, &bitmap.yoff);
  if (!sdf) return Bitmap{};
  // The field is copied out because stb_truetype allocated it, and it has to be released with the
  // library's own call.
  bitmap.pixels.assign(sdf, sdf + static_cast<std::size_t>(bitmap.width) * bitmap.height);
  stbtt_FreeSDF(sdf, nullptr);
  return bitmap;
}

// With a padding of 4, a glyph box from x 1 to 11 gives a width of 18 and an offset of -3.
// `pixels` stays empty.
Font::Bitmap Font::DistanceFieldBox(std::uint32_t codepoint, float pixelSize, int padding) const {
  Bitmap box;
  const float scale = impl_->scale * pixelSize;
  if (impl_->data.empty() || scale == 0.0f) return box;
  // The glyph's pixel box grown by the padding, as the baker sizes its field.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBoxSubpixel(&impl_->info, stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(codepoint)),
                                  scale, scale, 0.0f, 0.0f, &x0, &y0, &x1, &y1);
  // Blanks such as the space have an empty box and get no padding either, so they take no room in
  // an atlas.
  if (x0 == x1 || y0 == y1) return box;
  box.width = x1 - x0 + 2 * padding;
  box.height = y1 - y0 + 2 * padding;
  box.xoff = x0 - padding;
  box.yoff = y0 - padding;
  return box;
}

namespace {

void DecodeUtf8Into(std::string_view text, std::vector<std::uint32_t>& out) {
  out.clear();
  // Each codepoint uses at least one byte, so the byte count is always room enough.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; ok && k <= extra; ++k) {
      // The length is tested before the byte is read, so a sequence cut off by the end of the text
      // is bad input and not a read past it.
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
      } else {
        // Each following byte adds six bits: C3 A9 gives 3 shifted left by six plus 29 hex, which
        // is E9.
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the first byte of a broken sequence is skipped, so a good character right after it
      // survives: E2 82 41 becomes two U+FFFD and then "A".
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
}

using Line = LayoutScratch::Line;

float WordWidth(const Font& font, const std::vector<std::uint32_t>& word) {
  float width = 0.0f;
  for (std::size_t i = 0; i < word.size(); ++i) {
    width += font.Advance(word[i]);
    if (i + 1 < word.size()) width += font.Kerning(word[i], word[i + 1]);
  }
  return width;
}

// Greedy wrap at `maxWidth` (units of the font size) into `s.lines`; a word wider than the
// line stays whole.
void Wrap(const Font& font, const std::vector<std::uint32_t>& text, float maxWidth, LayoutScratch& s) {
  // There is always at least one line, so `lines.back()` is valid from the start and empty text
  // counts as one line.
  s.lines.assign(1, Line{});
  s.text.clear();
  s.word.clear();
  const float space = font.Advance(' ');
  auto flushWord = [&]() {
    if (s.word.empty()) return;
    const float w = WordWidth(font, s.word);
    // Only a line that already holds something can be broken, which keeps a too-wide word whole.
    // At a width of 6, a line of 4 plus a space of 0.3 and a word of 2 makes 6.3, so the word
    // moves down.
    if (s.lines.back().count != 0 && s.lines.back().width + space + w > maxWidth) {
      s.lines.push_back(Line{s.text.size(), 0, 0.0f});
    }
    Line& target = s.lines.back();
    // The space is written only once a second word joins the line, so runs of blanks shrink to one
    // and none are left at either end of a line.
    if (target.count != 0) {
      s.text.push_back(' ');
      ++target.count;
      target.width += space;
    }
    s.text.insert(s.text.end(), s.word.begin(), s.word.end());
    target.count += s.word.size();
    target.width += w;
    s.word.clear();
  };
  for (std::uint32_t cp : text) {
    if (cp == '\n') {
      flushWord();
      // Every newline opens a line, even an empty one: "a\n\nb" gives three. `begin` is an index
      // and not a pointer because `s.text` may move as it grows.
      s.lines.push_back(Line{s.text.size(), 0, 0.0f});
    } else if (cp == ' ' || cp == '\t') {
      // Carriage returns match neither this test nor the next, so they are dropped and "\r\n"
      // breaks just once.
      flushWord();
    } else if (cp != '\r') {
      s.word.push_back(cp);
    }
  }
  // The last word has no separator after it to flush it.
  flushWord();
}

}  // namespace

std::vector<std::uint32_t> DecodeUtf8(std::string_view text) {
  std::vector<std::uint32_t> out;
  DecodeUtf8Into(text, out);
  return out;
}

TextLayout LayoutText(const Font& font, std::string_view text, engine::Vec2 box, float fontSize,
                      engine::TextAlign align, float minSize) {
  TextLayout layout;
  LayoutScratch scratch;
  LayoutTextInto(layout, scratch, font, text, box, fontSize, align, minSize);
  return layout;
}

void LayoutTextInto(TextLayout& layout, LayoutScratch& scratch, const Font& font, std::string_view text,
                    engine::Vec2 box, float fontSize, engine::TextAlign align, float minSize) {
  layout.size = 0.0f;
  layout.glyphs.clear();
  layout.lines = 0;
  layout.fits = true;
  DecodeUtf8Into(text, scratch.codepoints);
  const std::vector<std::uint32_t>& codepoints = scratch.codepoints;
  // Empty text or a rectangle without area returns the layout as just reset: no glyphs, size 0 and
  // `fits` true. Written as negated comparisons, the tests also catch NaN.
  if (codepoints.empty() || !(box.x > 0.0f) || !(box.y > 0.0f) || !(fontSize > 0.0f)) return;
  // A font size already below the minimum is not raised: asked for 6 with a minimum of 8, only 6
  // is tried.
  minSize = std::min(minSize, fontSize);
  // Sized by the text, not its longest word or line count, so any text no longer than one
  // laid out before fits in the scratch.
  scratch.word.reserve(codepoints.size());
  scratch.text.reserve(codepoints.size());
  scratch.lines.reserve(codepoints.size() + 1);

  float size = fontSize;
  const std::vector<Line>& lines = scratch.lines;
  for (;;) {
    // The text is wrapped again at each size, since smaller type leaves more room per line: a box
    // of 200 holds 10 units at size 20 and about 10.6 at 18.8.
    Wrap(font, codepoints, box.x / size, scratch);
    float widest = 0.0f;
    for (const Line& line : lines) widest = std::max(widest, line.width);
    const bool fits = widest * size <= box.x && lines.size() * font.lineHeight() * size <= box.y;
    if (fits) break;
    if (size <= minSize) {
      layout.fits = false;
      break;
    }
    // Clamping makes the last attempt exactly `minSize`: from 8.3 the next step would be 7.8, so 8
    // is tried instead.
    size = std::max(minSize, size * 0.94f);
  }

  layout.size = size;
  layout.lines = static_cast<int>(lines.size());
  const float lineHeight = font.lineHeight() * size;
  // With y upward, a box 100 high and two lines of 20 put the block's top at 70; at size 20 and an
  // ascent of 0.8 the baselines fall at 54 and 34. Text that is too tall spills equally above and
  // below.
  const float blockTop = box.y * 0.5f + lineHeight * static_cast<float>(lines.size()) * 0.5f;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    const float width = line.width * size;
    float x = 0.0f;
    if (align == engine::TextAlign::center) x = (box.x - width) * 0.5f;
    if (align == engine::TextAlign::right) x = box.x - width;
    const float baseline = blockTop - lineHeight * static_cast<float>(l) - font.ascent() * size;
    const std::uint32_t* codes = scratch.text.data() + line.begin;
    for (std::size_t i = 0; i < line.count; ++i) {
      const std::uint32_t cp = codes[i];
      // Spaces place no glyph but still move the pen.
      if (cp != ' ') layout.glyphs.push_back({cp, {x, baseline}});
      x += font.Advance(cp) * size;
      if (i + 1 < line.count) x += font.Kerning(cp, codes[i + 1]) * size;
    }
  }
}

std::vector<std::string> WrapToWidth(const Font& font, std::string_view text, float fontSize, float width) {
  const float room = width / fontSize;  // in units of the font size
  if (!(room > 0.0f)) return {std::string(text)};
  auto fits = [&](std::string_view piece) { return WordWidth(font, DecodeUtf8(piece)) <= room; };
  auto isStart = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; };
  std::vector<std::string> lines;
  std::string line;
  // Stepping past the space ends the loop after the last word, when `at` becomes one more than the
  // size. A trailing space yields one empty word, which is skipped below.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    // A word wider than a line alone (a path) is cut after its last character that fits, and
    // after its first at least.
    while (!fits(word)) {
      // The line in progress goes out first, so the pieces of the long word follow it in order.
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      std::size_t cut = 1;
      while (cut < word.size() && !isStart(word[cut])) ++cut;
      // The cut moves on one whole character at a time and never lands inside a UTF-8 sequence.
      // With room for three equal letters, "abcdefgh" gives "abc" and "def", and "gh" stays as the
      // word that later ones may join.
      for (std::size_t next = cut + 1; next <= word.size(); ++next) {
        if (next < word.size() && !isStart(word[next])) continue;
        if (!fits(word.substr(0, next))) break;
        cut = next;
      }
      lines.emplace_back(word.substr(0, cut));
      word.remove_prefix(cut);
    }
    if (word.empty()) continue;
    std::string longer = line.empty() ? std::string(word) : line + ' ' + std::string(word);
    if (!line.empty() && !fits(longer)) {
      // Puts out the finished line and starts the next with the word that did not fit.
      lines.push_back(std::exchange(line, std::string(word)));
    } else {
      line = std::move(longer);
    }
  }
  // Empty text still gives one empty line, so the result is never an empty list.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace render
