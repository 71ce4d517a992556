// The review sheets' picture: an RGBA image to tile frames into and label, with ASCII text in
// a TrueType face (stb_truetype), written as PNG (stb_image_write). For the tools only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <stb_truetype.h>

namespace tools {

namespace fs = std::filesystem;

// WritePng hands the pixel vector straight to stb as interleaved bytes, so this must stay four
// bytes in the order r, g, b, a.
struct Rgba {
  std::uint8_t r, g, b, a;
};

class Image {
 public:
  // Pixels lie row by row, top row first. Widening w before the product keeps the size calculation
  // out of int arithmetic.
  Image(int w, int h, Rgba fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, fill) {}
  int w() const { return w_; }
  int h() const { return h_; }
  // Coordinates outside the image are dropped here, so callers may draw across an edge. Coverage
  // scales the colour's own alpha: red 200 at alpha 255 and coverage 0.5 over red 100 gives 150.
  // The destination's alpha is kept, and coverage must stay in [0, 1] for the result to fit a
  // byte.
  void Blend(int x, int y, Rgba c, float coverage = 1.0f) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    Rgba& p = px_[static_cast<std::size_t>(y) * w_ + x];
    const float a = coverage * static_cast<float>(c.a) / 255.0f;
    p.r = static_cast<std::uint8_t>(p.r + (c.r - p.r) * a);
    p.g = static_cast<std::uint8_t>(p.g + (c.g - p.g) * a);
    p.b = static_cast<std::uint8_t>(p.b + (c.b - p.b) * a);
  }
  // Both ends are included, and x1 < x0 draws nothing.
  void Line(int x0, int x1, int y, Rgba c) {
    for (int x = x0; x <= x1; ++x) Blend(x, y, c);
  }
  // A ring, clipped to the box [x0, x1) x [y0, y1) (its thumbnail).
  void Ring(float cx, float cy, float r, Rgba c, int x0, int y0, int x1, int y1) {
    // Eight steps per pixel of radius keep neighbouring points under a pixel apart: r = 10 takes
    // 80 steps round about 63 pixels. Small rings still get 24.
    const int steps = std::max(24, static_cast<int>(r * 8));
    for (int i = 0; i < steps; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(steps);
      // Three passes, at r - 0.8, r and r + 0.8, thicken the stroke. They can hit one pixel
      // repeatedly, so a translucent colour builds up there.
      for (float w = -0.8f; w <= 0.8f; w += 0.8f) {
        const int px = static_cast<int>(std::lround(cx + (r + w) * std::cos(a)));
        const int py = static_cast<int>(std::lround(cy + (r + w) * std::sin(a)));
        if (px >= x0 && px < x1 && py >= y0 && py < y1) Blend(px, py, c);
      }
    }
  }
  // A frame read back (RGBA, rows top first), shrunk `shrink` times into a thumbnail of
  // `thumbW` x `thumbH` placed at (x, y).
  void PutThumbnail(const std::vector<std::uint8_t>& rgba, int width, int height, int x, int y, int shrink,
                    int thumbW, int thumbH) {
    for (int ty = 0; ty < thumbH; ++ty) {
      for (int tx = 0; tx < thumbW; ++tx) {
        int sum[3] = {0, 0, 0}, n = 0;
        for (int sy = 0; sy < shrink; ++sy) {
          for (int sx = 0; sx < shrink; ++sx) {
            const int px = tx * shrink + sx, py = ty * shrink + sy;
            // A block that overhangs the frame averages only the pixels it has: with width 10 and
            // shrink 4, column 2 uses source columns 8 and 9.
            if (px >= width || py >= height) continue;
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * width + px) * 4];
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            ++n;
          }
        }
        // A block wholly outside the frame leaves the background showing and avoids dividing by
        // zero.
        if (n == 0) continue;
        Blend(x + tx, y + ty,
              {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
               static_cast<std::uint8_t>(sum[2] / n), 255});
      }
    }
  }
  bool WritePng(const fs::path& file) const {
    return stbi_write_png(file.c_str(), w_, h_, 4, px_.data(), w_ * 4) != 0;
  }

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

class Font {
 public:
  bool Load(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that can't be opened leaves data_ empty, which makes Load return false.
    data_.assign(std::istreambuf_iterator<char>(in), {});
    return !data_.empty() &&
           stbtt_InitFont(&info_, reinterpret_cast<const unsigned char*>(data_.data()), 0) != 0;
  }
  // ASCII text with its baseline at y, cut at `maxWidth` pixels.
  void Draw(Image& image, const std::string& text, int x, int y, float size, Rgba colour, int maxWidth) const {
    const float scale = stbtt_ScaleForPixelHeight(&info_, size);
    float pen = 0.0f;
    // Unsigned, so a byte above 127 doesn't turn into a negative code point.
    for (unsigned char ch : text) {
      int advance = 0, bearing = 0;
      stbtt_GetCodepointHMetrics(&info_, ch, &advance, &bearing);
      // Tested before drawing, so no glyph is started whose advance would pass the limit: with
      // advances of 8 and maxWidth 20, two are drawn and the third would reach 24.
      if (pen + static_cast<float>(advance) * scale > static_cast<float>(maxWidth)) break;
      int w = 0, h = 0, xo = 0, yo = 0;
      // xo and yo place the bitmap relative to the pen and the baseline; yo is negative for rows
      // above it.
      unsigned char* bitmap = stbtt_GetCodepointBitmap(&info_, scale, scale, ch, &w, &h, &xo, &yo);
      for (int by = 0; by < h; ++by) {
        for (int bx = 0; bx < w; ++bx) {
          const float coverage = static_cast<float>(bitmap[by * w + bx]) / 255.0f;
          if (coverage > 0.0f)
            image.Blend(x + static_cast<int>(pen) + xo + bx, y + yo + by, colour, coverage);
        }
      }
      stbtt_FreeBitmap(bitmap, nullptr);
      // The pen keeps its fraction and is truncated only when placing a glyph, so rounding errors
      // don't add up along the text.
      pen += static_cast<float>(advance) * scale;
    }
  }

 private:
  // info_ points into these bytes, so they must stay in place unchanged for as long as Draw is
  // used.
  std::vector<char> data_;
  stbtt_fontinfo info_{};
};

}  // namespace tools
