/*
 * Runs a table of drawing calls with extreme coordinates, radii and text sizes on several small
 * screens, and compares the pixels before and after where a call must leave the screen alone. The
 * other calls in the table are only run, so for them a stray write shows up through the sanitizer
 * and not through an assertion. A second test compares the visible part of huge ellipses with
 * expected rows. The table and its font are built once and shared, while each call gets a fresh
 * screen and scratch.
 */
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/graphics/raster/raster.h"
#include "screen_rows.h"

// Calls far outside the screen. Run under AddressSanitizer: on the 1x1 screen any pixel but
// (0, 0) lies outside the buffer, on the one-row and one-column screens any pixel off the row
// or column does, so a missed clip shows up as an overflow rather than a wrong pixel.

namespace pc::raster {
namespace {

using testing::rows_of;

// Every bit of every glyph is set, so each cell of a letter paints. Text that strays over an edge
// therefore can't go unnoticed because it happened to fall on a blank part of a letter.
const BitmapFont& solid_font() {
  static const BitmapFont font = [] {
    BitmapFont f{};
    for (auto& glyph : f) glyph.fill(0xff);
    return f;
  }();
  return font;
}

// draws_nothing must hold on every screen size in the test. False promises nothing: the ellipse at
// (0, INT_MAX) with vertical radius INT_MAX - 2 has its top on row 2, so a screen 7 high shows it
// and one 1 high does not.
struct Call {
  const char* name;
  std::function<void(Framebuffer&, FloodScratch&)> draw;
  bool draws_nothing;
};

const std::vector<Call>& calls() {
  // Static, so the lambdas below can use it without capturing it and it outlives this call.
  static const std::string long_text(10000, 'F');
  static const std::vector<Call> table = {
      {"rectangle round everything",
       [](Framebuffer& fb, FloodScratch&) { rectangle(fb, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 9); },
       true},
      {"rectangle, corners swapped",
       [](Framebuffer& fb, FloodScratch&) { rectangle(fb, INT_MAX, INT_MIN, INT_MIN, INT_MAX, 9); },
       true},
      {"rectangle round the screen",
       [](Framebuffer& fb, FloodScratch&) { rectangle(fb, -32767, -32767, 32767, 32767, 9); },
       true},
      {"rectangle over a corner",
       [](Framebuffer& fb, FloodScratch&) { rectangle(fb, -1, -1, 1, 1, 9); }, false},
      {"rectangle with sides on the edges",
       [](Framebuffer& fb, FloodScratch&) {
         // On the 0x0 screen the far corner becomes (-1, -1), so this also covers swapped corners
         // with no pixel to draw.
         rectangle(fb, 0, 0, fb.width() - 1, fb.height() - 1, 9);
       },
       false},
      {"rectangle, sides just outside",
       [](Framebuffer& fb, FloodScratch&) { rectangle(fb, -1, -1, fb.width(), fb.height(), 9); },
       true},
      {"vertical line through everything",
       [](Framebuffer& fb, FloodScratch&) { rectangle(fb, 0, INT_MIN, 0, INT_MAX, 9); }, false},
      {"circle radius 32767 round the screen",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, 0, 0, 32767, 32767, 9); }, true},
      {"circle radius 32767 centred far off",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, -40000, 50000, 32767, 32767, 9); }, true},
      {"circle radius 32767 crossing the screen",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, -32767, 0, 32767, 32767, 9); }, false},
      {"largest circle round the screen",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, 3, 4, INT_MAX, INT_MAX, 9); }, true},
      {"largest circle from the far corner",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 9); },
       true},
      {"largest circle touching the screen's column",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 9); },
       true},
      {"largest circle crossing the screen",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, 0, INT_MAX, INT_MAX, INT_MAX - 2, 9); },
       false},
      {"flattest ellipse through the screen",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, 0, 0, INT_MAX, 1, 9); }, false},
      {"tallest ellipse through the screen",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, 0, 0, 1, INT_MAX, 9); }, false},
      {"longest line ellipses",
       [](Framebuffer& fb, FloodScratch&) {
         // A zero radius gives a straight line, here 2 * INT_MAX + 1 pixels long before clipping,
         // a length that does not fit in an int.
         ellipse(fb, 0, 0, INT_MAX, 0, 9);
         ellipse(fb, 0, 0, 0, INT_MAX, 9);
       },
       false},
      {"radius 0 off the screen",
       [](Framebuffer& fb, FloodScratch&) { ellipse(fb, -1, fb.height(), 0, 0, 9); }, true},
      {"negative radii",
       [](Framebuffer& fb, FloodScratch&) {
         // One negative radius is enough to draw nothing, even when the other is positive. INT_MIN
         // has no positive counterpart in an int, so negating it would overflow.
         ellipse(fb, 0, 0, -1, 5, 9);
         ellipse(fb, 0, 0, 5, INT_MIN, 9);
       },
       true},
      {"seeds off the screen",
       [](Framebuffer& fb, FloodScratch& s) {
         for (const auto& [x, y] : {std::pair{-1, 0},
                                    {0, -1},
                                    {fb.width(), 0},
                                    {0, fb.height()},
                                    {INT_MIN, INT_MIN},
                                    {INT_MAX, INT_MAX}}) {
           // The fill would paint 1 or 0 over a screen cleared to 5, so a seed wrongly pulled onto
           // the screen would change pixels.
           flood_fill(fb, x, y, 9, {4, 1}, s);
         }
       },
       true},
      {"fills from the corners",
       [](Framebuffer& fb, FloodScratch& s) {
         flood_fill(fb, 0, 0, 9, {4, 1}, s);
         // The first fill leaves only 1 and 0, never the border 9, so this one again has the whole
         // screen to cover, with a scratch already used.
         flood_fill(fb, fb.width() - 1, fb.height() - 1, 9, {8, 6}, s);
       },
       false},
      {"size 32767 text far off",
       [](Framebuffer& fb, FloodScratch&) {
         bitmap_text(fb, INT_MIN, INT_MIN, "FFFF", 32767, 9, solid_font());
         bitmap_text(fb, INT_MAX, INT_MAX, "FFFF", 32767, 9, solid_font());
         bitmap_text(fb, INT_MAX - 5, 0, "FFFF", INT_MAX, 9, solid_font());
         // Eight cells of 32767 rows starting at -8 * 32767 end on row -1, just above the screen.
         bitmap_text(fb, 0, -8 * 32767, "FFFF", 32767, 9, solid_font());
       },
       true},
      {"size 32767 text over the screen",
       [](Framebuffer& fb, FloodScratch&) {
         // One cell less than the offset above: the last cell row and column start at 0 and cover
         // the screen.
         bitmap_text(fb, -7 * 32767, -7 * 32767, "FFFF", 32767, 9, solid_font());
         bitmap_text(fb, 0, 0, "FFFF", INT_MAX, 9, solid_font());
       },
       false},
      {"long text from far left",
       [](Framebuffer& fb, FloodScratch&) {
         bitmap_text(fb, INT_MIN, 0, long_text, 1, 9, solid_font());
       },
       true},
      {"long text running off the right",
       [](Framebuffer& fb, FloodScratch&) {
         // At size 1 the letters start at columns -3, 5 and 13, so even the 13-wide screen shows
         // only the first two. At size 1000 the first cell alone covers the screen.
         bitmap_text(fb, -3, -3, long_text, 1, 9, solid_font());
         bitmap_text(fb, -3, -3, long_text, 1000, 9, solid_font());
       },
       false},
  };
  return table;
}

TEST(Bounds, FarOffCallsStayOnTheScreen) {
  // No pixels at all, a single pixel, one column, one row, and a screen with room on both axes.
  const std::pair<int, int> shapes[] = {{0, 0}, {1, 1}, {1, 7}, {7, 1}, {13, 9}};
  for (const auto& [w, h] : shapes) {
    for (const Call& call : calls()) {
      SCOPED_TRACE(::testing::Message() << call.name << " on " << w << "x" << h);
      Framebuffer fb(w, h);
      // 5 is a colour no call paints with, so any painted pixel differs from the copy taken next.
      fb.clear(5);
      const std::vector<std::uint8_t> before = fb.pixels();
      FloodScratch scratch;
      call.draw(fb, scratch);
      if (call.draws_nothing) {
        EXPECT_EQ(fb.pixels(), before);
      }
    }
  }
}

// The visible part of an enormous outline is where the arithmetic says, not lost to overflow.
TEST(Bounds, EnormousOutlinesShowTheirNearPart) {
  struct Case {
    const char* name;
    int cx, cy, rx, ry;
    std::vector<std::string> rows;
  };
  // The expected lines follow from centre plus or minus radius: the first top is INT_MAX -
  // (INT_MAX - 5) = row 5, the right side is -(INT_MAX - 3) + INT_MAX = column 3, and the thin
  // ellipses lie one pixel either side of row 4 or column 6. Over 13 columns such curves bend by
  // far less than half a pixel, so they show as straight lines.
  const Case cases[] = {
      {"top of the largest circle",
       6,
       INT_MAX,
       INT_MAX - 5,
       INT_MAX - 5,
       {".............", ".............", ".............", ".............", ".............",
        "9999999999999", ".............", ".............", "............."}},
      {"right side of the largest circle",
       -(INT_MAX - 3),
       4,
       INT_MAX,
       INT_MAX,
       {"...9.........", "...9.........", "...9.........", "...9.........", "...9.........",
        "...9.........", "...9.........", "...9.........", "...9........."}},
      {"flattest ellipse",
       6,
       4,
       INT_MAX,
       1,
       {".............", ".............", ".............", "9999999999999", ".............",
        "9999999999999", ".............", ".............", "............."}},
      {"tallest ellipse",
       6,
       4,
       1,
       INT_MAX,
       {".....9.9.....", ".....9.9.....", ".....9.9.....", ".....9.9.....", ".....9.9.....",
        ".....9.9.....", ".....9.9.....", ".....9.9.....", ".....9.9....."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer fb(13, 9);
    ellipse(fb, c.cx, c.cy, c.rx, c.ry, 9);
    EXPECT_EQ(rows_of(fb), c.rows);
  }
}

}  // namespace
}  // namespace pc::raster
