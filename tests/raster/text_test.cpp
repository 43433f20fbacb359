#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pc/graphics/raster/raster.h"
#include "screen_rows.h"

namespace pc::raster {
namespace {

using testing::rows_of;

// 'F' is lopsided and uses both bit 7 and bit 0; code 0xc8 checks that codes above 127 index
// the font as unsigned.
const BitmapFont& fixture_font() {
  static const BitmapFont font = [] {
    BitmapFont f{};
    f['F'] = {0xf0, 0x80, 0xe0, 0x80, 0x80, 0x00, 0x01, 0x00};
    f[0xc8] = {0x81, 0x42, 0x00, 0x00, 0x00, 0x00, 0x42, 0x81};
    return f;
  }();
  return font;
}

TEST(BitmapText, GlyphsAtSizeOneOverTheBackground) {
  Framebuffer fb(20, 10);
  fb.clear(2);
  bitmap_text(fb, 3, 1, "F\xc8", 1, 14, fixture_font());
  EXPECT_EQ(rows_of(fb), (std::vector<std::string>{
                             "22222222222222222222",
                             "222eeee2222e222222e2",
                             "222e22222222e2222e22",
                             "222eee22222222222222",
                             "222e2222222222222222",
                             "222e2222222222222222",
                             "22222222222222222222",
                             "2222222222e2e2222e22",
                             "22222222222e222222e2",
                             "22222222222222222222",
                         }));
}

struct TextCase {
  int x, y;
  std::string_view text;
  int size;
};

// Pixel (px, py) belongs to glyph cell (column, row) of character i of the text.
bool inked(const TextCase& c, int px, int py) {
  const std::int64_t s = std::max(c.size, 1);
  const std::int64_t dx = std::int64_t(px) - c.x, dy = std::int64_t(py) - c.y;
  if (dx < 0 || dy < 0 || dy >= 8 * s) return false;
  const std::string_view text = c.text.substr(0, c.text.find('\0'));
  const std::int64_t i = dx / (8 * s);
  if (i >= std::int64_t(text.size())) return false;
  const auto column = (dx % (8 * s)) / s, row = dy / s;
  return fixture_font()[static_cast<unsigned char>(text[std::size_t(i)])][std::size_t(row)] &
         (0x80 >> column);
}

TEST(BitmapText, ScaledAndClippedGlyphs) {
  static const std::string long_text(1000, 'F');
  const TextCase cases[] = {
      {3, 1, "F", 1},
      {2, 0, "FF", 3},         // runs off the right edge
      {-5, -4, "FF", 3},       // cut by the left and top edges
      {30, 20, "FFFF", 2},     // off the right and bottom
      {1, 1, {"F\0F", 3}, 2},  // a 0 byte ends the text
      {0, 0, "F", 0},          // sizes below 1 draw as 1
      {0, 0, "F", -7},
      {2, 2, "F", INT_MIN},
      {4, 2,
       "\xc8"
       "F",
       2},
      {-16, 0, "FFFFFFFF", 1},  // the first two characters wholly off the left
      {0, 3, long_text, 1},
      {-500, -2000, "F", 1000},                      // one block covers the screen
      {-7 * 32767 + 5, -6 * 32767 + 2, "F", 32767},  // a corner of one block shows
      {-3, 5, "F", INT_MAX},
      {INT_MIN, INT_MIN, "FFFF", 32767},
      {INT_MAX, INT_MAX, "F", INT_MAX},
      {INT_MIN, 0, long_text, 1},
  };
  Framebuffer fb(40, 24);
  for (const TextCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y << " size " << c.size);
    fb.clear(2);
    bitmap_text(fb, c.x, c.y, c.text, c.size, 14, fixture_font());
    for (int y = 0; y < fb.height(); ++y) {
      for (int x = 0; x < fb.width(); ++x) {
        ASSERT_EQ(fb.at(x, y), inked(c, x, y) ? 14 : 2) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace pc::raster
