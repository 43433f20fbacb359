#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pc/graphics/fonts/stroke_font.h"
#include "pc/graphics/raster/raster.h"

namespace pc::raster {
namespace {

// (x, y) of pixels, sorted.
using Pixels = std::set<std::pair<int, int>>;

Pixels pixels_of(const Framebuffer& fb, std::uint8_t colour) {
  Pixels out;
  const std::vector<std::uint8_t>& p = fb.pixels();
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == colour) {
      out.insert({int(i % std::size_t(fb.width())), int(i / std::size_t(fb.width()))});
    }
  }
  return out;
}

struct Box {
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
};

Box box_of(const Pixels& pixels) {
  Box b;
  for (const auto& [x, y] : pixels) {
    b.left = std::min(b.left, x);
    b.right = std::max(b.right, x);
    b.top = std::min(b.top, y);
    b.bottom = std::max(b.bottom, y);
  }
  return b;
}

struct Text {
  const StrokeFont* font;
  int size;
  std::string_view text;
  int x, y;
};

Pixels drawn(const Text& t, int width = 640, int height = 480) {
  Framebuffer fb(width, height);
  stroked_text(fb, t.x, t.y, t.text, *t.font, t.size, 15);
  return pixels_of(fb, 15);
}

// What the program draws: the two buttons of the try screen and the three captions.
const std::vector<Text>& program_texts() {
  static const std::vector<Text> texts = {
      {&triplex_strokes, 4, "Try again", 65, 330},
      {&triplex_strokes, 4, "Exit", 345, 330},
      {&sansserif_strokes, 5, "Cant Believe it ?", 285, 80},
      {&sansserif_strokes, 5, "Click the button", 285, 150},
      {&sansserif_strokes, 5, "to try again", 285, 220},
  };
  return texts;
}

TEST(StrokeScale, SizesGrowAndClamp) {
  struct Case {
    int size, num, den;
  };
  for (const Case& c : {Case{4, 1, 1}, Case{2, 2, 3}, Case{5, 4, 3}, Case{0, 1, 2},
                        Case{-32768, 1, 2}, Case{11, 10, 3}, Case{32767, 10, 3}}) {
    EXPECT_EQ(stroke_scale(c.size).num * c.den, c.num * stroke_scale(c.size).den) << c.size;
  }
  for (int size = 1; size < 10; ++size) {
    const StrokeScale a = stroke_scale(size), b = stroke_scale(size + 1);
    EXPECT_LT(a.num * b.den, b.num * a.den) << size;
  }
}

// Rows of the ink, from what the program needs: capitals 24 (triplex) or 25 (sans-serif) units
// above the baseline, descenders 7 below, the baseline 34 or 35 units below the top; at size 2 a
// unit is 2/3 of a pixel and at size 5 4/3, rounded.
TEST(StrokedText, CapitalsAndDescenders) {
  struct Case {
    const StrokeFont* font;
    int size;
    int baseline, cap_top, descender_bottom;  // rows, for the text placed at y = 100
  };
  const Case cases[] = {
      {&triplex_strokes, 4, 134, 110, 141},
      {&triplex_strokes, 2, 123, 123 - 16, 123 + 5},
      {&triplex_strokes, 5, 145, 145 - 32, 145 + 9},
      {&sansserif_strokes, 4, 135, 110, 142},
      {&sansserif_strokes, 2, 123, 123 - 17, 123 + 5},
      {&sansserif_strokes, 5, 147, 147 - 33, 147 + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font == &triplex_strokes ? "triplex" : "sans-serif") + " size " +
                 std::to_string(c.size));
    for (const std::string_view capital : {"E", "T", "H"}) {
      const Box b = box_of(drawn({c.font, c.size, capital, 100, 100}));
      EXPECT_EQ(b.top, c.cap_top) << capital;
      EXPECT_EQ(b.bottom, c.baseline - 1) << capital;  // they stand on the baseline row
      EXPECT_EQ(b.left, 100) << capital;               // the strokes start at the pen
    }
    for (const std::string_view descender : {"g", "p", "y"}) {
      EXPECT_EQ(box_of(drawn({c.font, c.size, descender, 100, 100})).bottom, c.descender_bottom)
          << descender;
    }
  }
}

// The try screen's mouse regions are fixed: the buttons' strokes must cover just these places.
TEST(StrokedText, ButtonsAndTheirWidths) {
  struct Case {
    Text text;
    int right, top, bottom, width;
  };
  const Case cases[] = {
      {{&triplex_strokes, 4, "E", 345, 330}, 361, 340, 363, 19},
      {{&triplex_strokes, 4, "Try again", 65, 330}, 213, 340, 371, 151},
      {{&triplex_strokes, 4, "Exit", 345, 330}, 406, 340, 363, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.text);
    const Box b = box_of(drawn(c.text));
    EXPECT_EQ(b.left, c.text.x);
    EXPECT_EQ(b.right, c.right);
    EXPECT_EQ(b.top, c.top);
    EXPECT_EQ(b.bottom, c.bottom);
    EXPECT_EQ(stroked_text_width(c.text.text, *c.text.font, c.text.size), c.width);
  }
}

// The program crosses out "Exit" by drawing a red "x" alone at 364 over it.
TEST(StrokedText, RedXLiesOnTheXOfExit) {
  Framebuffer fb(640, 480);
  stroked_text(fb, 345, 330, "Exit", triplex_strokes, 4, 15);
  const Pixels exit = pixels_of(fb, 15);
  stroked_text(fb, 364, 330, "x", triplex_strokes, 4, 4);
  const Pixels red = pixels_of(fb, 4);
  const Pixels x = drawn({&triplex_strokes, 4, "x", 364, 330});
  EXPECT_EQ(red, x);
  EXPECT_TRUE(std::includes(exit.begin(), exit.end(), red.begin(), red.end()));
  Pixels after = pixels_of(fb, 15);
  after.insert(red.begin(), red.end());
  EXPECT_EQ(after, exit);
}

// A text draws each glyph as it draws alone at the pen that the text's width puts it at.
TEST(StrokedText, GlyphsDrawAloneAsInAText) {
  for (const StrokeFont* font : {&triplex_strokes, &sansserif_strokes}) {
    for (const int size : {1, 2, 4, 5, 7, 10}) {
      const std::string_view text = "Wavy gj|(Q) ?";
      SCOPED_TRACE(std::to_string(size));
      Pixels parts;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const int pen = 3 + stroked_text_width(text.substr(0, i), *font, size);
        const Pixels glyph = drawn({font, size, text.substr(i, 1), pen, 40}, 640, 200);
        parts.insert(glyph.begin(), glyph.end());
      }
      EXPECT_EQ(drawn({font, size, text, 3, 40}, 640, 200), parts);
    }
  }
}

// Redrawing in another colour covers every pixel, and nothing but the strokes ever changes.
TEST(StrokedText, RedrawCoversExactlyAndTouchesOnlyTheStrokes) {
  for (const Text& t : program_texts()) {
    SCOPED_TRACE(t.text);
    const Pixels ink = drawn(t);
    Framebuffer fb(640, 480);
    fb.clear(2);
    stroked_text(fb, t.x, t.y, t.text, *t.font, t.size, 15);
    EXPECT_EQ(pixels_of(fb, 15), ink);
    stroked_text(fb, t.x, t.y, t.text, *t.font, t.size, 9);
    EXPECT_EQ(pixels_of(fb, 9), ink);
    EXPECT_EQ(std::count(fb.pixels().begin(), fb.pixels().end(), 2), 640 * 480 - long(ink.size()));
  }
}

// The captions stand right of the ball, which ends at x = 237, on the screen and apart.
TEST(StrokedText, CaptionsFitBesideTheBall) {
  int previous_bottom = -1;
  for (const Text& t : program_texts()) {
    if (t.font != &sansserif_strokes) continue;
    SCOPED_TRACE(t.text);
    const Box b = box_of(drawn(t));
    EXPECT_GT(b.left, 237);
    EXPECT_LT(b.right, 640);
    EXPECT_LT(t.x + stroked_text_width(t.text, *t.font, t.size), 640);
    EXPECT_GT(b.top, previous_bottom);
    EXPECT_LT(b.bottom, 480);
    previous_bottom = b.bottom;
  }
}

// Codes without a glyph draw nothing and take no room; code 0 ends the text; sizes outside
// 1..10 draw as the nearest.
TEST(StrokedText, CodesWithoutGlyphsAndSizesOutOfRange) {
  struct Case {
    const char* name;
    Text text, same_as;
  };
  const StrokeFont* f = &triplex_strokes;
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"control code", {f, 4, "A\001B", 10, 10}, {f, 4, "AB", 10, 10}},
      {"codes 127 and up", {f, 4, "A\177\200\377B", 10, 10}, {f, 4, "AB", 10, 10}},
      {"only codes without glyphs", {f, 4, "\x1f\x7f\xa0", 10, 10}, {f, 4, "", 10, 10}},
      {"code 0", {f, 4, "AB\0CD"sv, 10, 10}, {f, 4, "AB", 10, 10}},
      {"size 0", {f, 0, "Ag", 10, 10}, {f, 1, "Ag", 10, 10}},
      {"size -5", {f, -5, "Ag", 10, 10}, {f, 1, "Ag", 10, 10}},
      {"size 11", {f, 11, "Ag", 10, 10}, {f, 10, "Ag", 10, 10}},
      {"size 32767", {f, 32767, "Ag", 10, 10}, {f, 10, "Ag", 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawn(c.text), drawn(c.same_as));
    EXPECT_EQ(stroked_text_width(c.text.text, *f, c.text.size),
              stroked_text_width(c.same_as.text, *f, c.same_as.size));
  }
}

TEST(StrokedText, WidthSaturates) {
  const std::string text(30'000'000, 'W');  // 83 pixels each
  EXPECT_EQ(stroked_text_width(text, triplex_strokes, 10), INT_MAX);
}

// A text crossing the edges draws on the screen exactly what it draws on a larger one.
TEST(StrokedText, ClippingMovesNoPixel) {
  for (const Text& t : program_texts()) {
    for (const auto& [dx, dy] : {std::pair{-40, -20}, {-90, 5}, {-20, -40}, {-130, -340}}) {
      SCOPED_TRACE(std::string(t.text) + " at " + std::to_string(dx) + "," + std::to_string(dy));
      const Text moved = {t.font, t.size, t.text, dx, dy};
      const Text whole = {t.font, t.size, t.text, dx + 200, dy + 400};
      Pixels want;
      for (const auto& [x, y] : drawn(whole, 1000, 1000)) {
        if (x >= 200 && x < 300 && y >= 400 && y < 430) want.insert({x - 200, y - 400});
      }
      EXPECT_EQ(drawn(moved, 100, 30), want);
    }
  }
}

// Calls far outside the screen, with bounded work. Run under AddressSanitizer: on the 1x1 screen
// any pixel but (0, 0) lies outside the buffer, so a missed clip shows up as an overflow.
TEST(StrokedText, AnyArgumentsDrawOnlyOnTheScreen) {
  static const std::string long_text(100'000, 'W');
  struct Case {
    int x, y, size;
    std::string_view text;
    bool draws_nothing;  // on any screen
  };
  const Case cases[] = {
      {0, 0, 32767, "W", false},
      {-10, -30, 32767, "Wg", false},
      {-5, -30, 4, long_text, false},
      {0, -10, -32768, long_text, false},
      {INT_MIN, INT_MIN, 32767, long_text, true},
      {INT_MAX, INT_MAX, 32767, long_text, true},
      {INT_MIN, 0, 10, long_text, true},
      {0, INT_MIN, 4, long_text, true},
      {INT_MAX, 0, 4, long_text, true},
      {0, INT_MAX, 10, long_text, true},
      {-32768, -32768, 4, long_text, true},
      {0, -32768, 10, long_text, true},
  };
  for (const auto& [width, height] : {std::pair{1, 1}, {1, 40}, {40, 1}, {640, 480}}) {
    for (const Case& c : cases) {
      for (const StrokeFont* font : {&triplex_strokes, &sansserif_strokes}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y) + " size " +
                     std::to_string(c.size));
        Framebuffer fb(width, height);
        stroked_text(fb, c.x, c.y, c.text, *font, c.size, 15);
        if (c.draws_nothing) {
          EXPECT_TRUE(pixels_of(fb, 15).empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace pc::raster
