// Text layout on the real font: wrapping, shrinking to fit, alignment, UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/font.h"
#include "render/renderer.h"

namespace render {
namespace {

using engine::TextAlign;
using engine::Vec2;

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!font_.Load(std::filesystem::path(kDefaultFontDir) / "DejaVuSans.ttf", &error)) GTEST_SKIP() << error;
  }
  // Widest line and the height of the block, from the glyph pens.
  static float Right(const TextLayout& layout, const Font& font) {
    float right = 0.0f;
    for (const PlacedGlyph& g : layout.glyphs)
      right = std::max(right, g.pen.x + font.Advance(g.codepoint) * layout.size);
    return right;
  }
  Font font_;
};

TEST_F(LayoutTest, ShortTextKeepsItsSizeOnOneCentredLine) {
  const TextLayout layout = LayoutText(font_, "LEVEL 1", {600, 110}, 80, TextAlign::center);
  EXPECT_FLOAT_EQ(layout.size, 80.0f);
  EXPECT_EQ(layout.lines, 1);
  EXPECT_TRUE(layout.fits);
  const float left = layout.glyphs.front().pen.x;
  EXPECT_NEAR(left, 600.0f - Right(layout, font_), 2.0f);  // as much room on both sides
  for (const PlacedGlyph& g : layout.glyphs) EXPECT_EQ(g.pen.y, layout.glyphs.front().pen.y);
}

TEST_F(LayoutTest, LongTextWrapsAndShrinksUntilItFits) {
  const std::string text = "Help the old man carry his heavy shopping bags across the busy road";
  const Vec2 box{560, 120};
  const TextLayout layout = LayoutText(font_, text, box, 60, TextAlign::center);
  EXPECT_TRUE(layout.fits);
  EXPECT_LT(layout.size, 60.0f);
  EXPECT_GE(layout.lines, 2);
  EXPECT_LE(Right(layout, font_), box.x + 0.5f);
  EXPECT_LE(layout.lines * font_.lineHeight() * layout.size, box.y + 0.5f);
  // No letter is lost: every non-blank character is placed once.
  std::size_t letters = 0;
  for (char c : text) letters += c != ' ';
  EXPECT_EQ(layout.glyphs.size(), letters);
}

TEST_F(LayoutTest, LineBreaksAndAlignment) {
  const TextLayout left = LayoutText(font_, "one\ntwo", {400, 400}, 40, TextAlign::left);
  ASSERT_EQ(left.lines, 2);
  EXPECT_FLOAT_EQ(left.glyphs.front().pen.x, 0.0f);
  EXPECT_GT(left.glyphs.front().pen.y, left.glyphs.back().pen.y);  // the first line is on top
  const TextLayout right = LayoutText(font_, "one", {400, 400}, 40, TextAlign::right);
  EXPECT_NEAR(Right(right, font_), 400.0f, 0.5f);
}

TEST_F(LayoutTest, NothingToLayOut) {
  EXPECT_TRUE(LayoutText(font_, "", {400, 100}, 40, TextAlign::center).glyphs.empty());
  EXPECT_TRUE(LayoutText(font_, "hi", {0, 100}, 40, TextAlign::center).glyphs.empty());
  // A word that cannot fit even at the smallest size is still shown, flagged.
  const TextLayout tiny = LayoutText(font_, "Incomprehensibilities", {20, 10}, 40, TextAlign::center);
  EXPECT_FALSE(tiny.fits);
  EXPECT_FALSE(tiny.glyphs.empty());
}

// The atlas keeps places for glyphs before they are baked, so the box must be the baked one.
TEST_F(LayoutTest, DistanceFieldBoxIsTheBakedFieldsSize) {
  for (std::uint32_t cp : {32u, 33u, 65u, 103u, 126u, 0xE9u, 0x2019u}) {
    const Font::Bitmap baked = font_.BakeDistanceField(cp, 40.0f, 5);
    const Font::Bitmap box = font_.DistanceFieldBox(cp, 40.0f, 5);
    EXPECT_EQ(box.width, baked.width) << cp;
    EXPECT_EQ(box.height, baked.height) << cp;
    EXPECT_EQ(box.xoff, baked.xoff) << cp;
    EXPECT_EQ(box.yoff, baked.yoff) << cp;
    EXPECT_TRUE(box.pixels.empty());
  }
  EXPECT_EQ(font_.DistanceFieldBox(' ', 40.0f, 5).width, 0);  // a blank has no field
}

// One layout and one scratch laid out again and again (as the renderer does when a caption
// changes) give exactly what a fresh layout gives, whatever was laid out in them before.
TEST_F(LayoutTest, LaidOutAgainInKeptStorageAsIfAfresh) {
  struct Case {
    const char* text;
    Vec2 box;
    float size;
    TextAlign align;
  };
  const Case cases[] = {
      {"Help the old man carry his heavy shopping bags across the busy road", {560, 120}, 60, TextAlign::center},
      {"LEVEL 1", {600, 110}, 80, TextAlign::center},  // shorter: no stale glyphs or lines
      {"one\n\ntwo  three\tfour\r five", {300, 400}, 40, TextAlign::left},
      {"", {400, 100}, 40, TextAlign::center},  // nothing: the size, lines and fit reset
      {"Incomprehensibilities", {20, 10}, 40, TextAlign::right},  // does not fit
      {"LEVEL 2", {600, 110}, 80, TextAlign::center},  // fits again after one that did not
      {"a\xC3\xA9\xE2\x80\x99 \xFF caf\xC3\xA9", {400, 100}, 40, TextAlign::center},
      {"hi", {0, 100}, 40, TextAlign::center},
  };
  TextLayout kept;
  LayoutScratch scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextLayout fresh = LayoutText(font_, c.text, c.box, c.size, c.align);
    LayoutTextInto(kept, scratch, font_, c.text, c.box, c.size, c.align);
    EXPECT_EQ(kept.size, fresh.size);
    EXPECT_EQ(kept.lines, fresh.lines);
    EXPECT_EQ(kept.fits, fresh.fits);
    ASSERT_EQ(kept.glyphs.size(), fresh.glyphs.size());
    for (std::size_t i = 0; i < fresh.glyphs.size(); ++i) {
      EXPECT_EQ(kept.glyphs[i].codepoint, fresh.glyphs[i].codepoint);
      EXPECT_EQ(kept.glyphs[i].pen, fresh.glyphs[i].pen) << "glyph " << i;
    }
  }
}

TEST(Utf8, DecodesAndReplacesBadBytes) {
  EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x80\x99"), (std::vector<std::uint32_t>{'a', 0xE9, 0x2019}));
  EXPECT_EQ(DecodeUtf8("\xFF"
                       "b"),
            (std::vector<std::uint32_t>{0xFFFD, 'b'}));
  EXPECT_EQ(DecodeUtf8("\xE2\x80"), (std::vector<std::uint32_t>{0xFFFD, 0xFFFD}));
}

TEST(ViewportFit, LetterboxesThePortraitCanvasAndMapsPointsBothWays) {
  const Viewport wide = Viewport::Fit(1920, 1080);
  EXPECT_EQ(wide.height, 1080);
  EXPECT_EQ(wide.width, 608);
  EXPECT_EQ(wide.x, (1920 - 608) / 2);
  const Vec2 centre = wide.CanvasPoint(960.0f, 540.0f);
  EXPECT_NEAR(centre.x, 360.0f, 1.0f);
  EXPECT_NEAR(centre.y, 640.0f, 1.0f);
  // The window's top-left is the canvas's top-left (y grows down in the window, up on the canvas).
  const Viewport phone = Viewport::Fit(720, 1280);
  EXPECT_NEAR(phone.CanvasPoint(0.0f, 0.0f).y, 1280.0f, 1e-3f);
  const Vec2 back = phone.WindowPoint(phone.CanvasPoint(100.0f, 200.0f));
  EXPECT_NEAR(back.x, 100.0f, 1e-3f);
  EXPECT_NEAR(back.y, 200.0f, 1e-3f);
  EXPECT_FALSE(wide.Contains(wide.CanvasPoint(10.0f, 10.0f)));  // on the bar
}

// Lines of an overlay cut to a narrow phone's width: at spaces, inside a word only when the
// word alone is too wide, never inside a character's bytes, nothing lost.
TEST_F(LayoutTest, WrapToWidthFitsEveryLineAndKeepsEveryCharacter) {
  auto width = [&](const std::string& line) {
    const TextLayout layout = LayoutText(font_, line, {100000, 1000}, 18, TextAlign::left, 18);
    return Right(layout, font_);
  };
  struct Case {
    const char* name;
    std::string text;
    float width;
    bool wordsWhole;  // every word fits a line: the lines are the words, rejoined by spaces
  };
  const std::string path = "/home/player/" + std::string(60, 'd') + "/crossroads/prefs.json";
  const Case cases[] = {
      {"a sentence", "the unreadable localStorage \"crossroads/prefs.json\" could not be moved aside", 300, true},
      {"a path longer than a line", "cannot write " + path + ": No space left on device", 300, false},
      {"accents are not cut inside", std::string(40, 'x') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 120, false},
      {"narrower than a letter", "abc", 1, false},
      {"fits whole", "Play goes on", 1000, true},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = WrapToWidth(font_, c.text, 18, c.width);
    ASSERT_FALSE(lines.empty()) << c.name;
    std::string joined, squeezed;
    for (const std::string& line : lines) {
      EXPECT_TRUE(width(line) <= c.width + 0.01f || DecodeUtf8(line).size() == 1) << c.name << ": " << line;
      const std::vector<std::uint32_t> codepoints = DecodeUtf8(line);
      EXPECT_EQ(std::count(codepoints.begin(), codepoints.end(), 0xFFFDu), 0) << c.name << ": a character is cut";
      joined += (joined.empty() ? "" : " ") + line;
      for (char ch : line) if (ch != ' ') squeezed += ch;
    }
    std::string expected;
    for (char ch : c.text) if (ch != ' ') expected += ch;
    EXPECT_EQ(squeezed, expected) << c.name;
    if (c.wordsWhole) {
      EXPECT_EQ(joined, c.text) << c.name;
    }
  }
  EXPECT_EQ(WrapToWidth(font_, "abc", 18, 1).size(), 3u);  // a letter a line
  EXPECT_EQ(WrapToWidth(font_, "", 18, 300), std::vector<std::string>{""});
}

}  // namespace
}  // namespace render
