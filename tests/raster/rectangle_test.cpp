/*
 * Draws outlines on a 12 by 9 screen and compares each pixel with a rule that knows nothing of
 * clipping, so a gap and a stray pixel both fail.
 */
#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

#include "pc/graphics/raster/raster.h"

namespace pc::raster {
namespace {

TEST(Rectangle, OutlinesThroughTheCornersClipped) {
  struct Case {
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {2, 1, 9, 6},
      {9, 6, 2, 1},
      {9, 1, 2, 6},  // corners in any order
      {3, 3, 3, 3},
      {1, 4, 10, 4},
      {5, 0, 5, 8},  // a point, a line each way
      {-3, -2, 5, 4},
      {6, 5, 20, 20},
      {-5, 2, 30, 6},
      {INT_MIN, 3, INT_MAX, 5},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      {-1, -1, 12, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.left << "," << c.top << " " << c.right << "," << c.bottom);
    Framebuffer fb(12, 9);
    fb.clear(2);
    rectangle(fb, c.left, c.top, c.right, c.bottom, 13);
    // Sorting comes first because corners arrive in any order: 9,6 2,1 gives l=2, r=9, t=1, b=6.
    const std::int64_t l = std::min(c.left, c.right), r = std::max(c.left, c.right);
    const std::int64_t t = std::min(c.top, c.bottom), b = std::max(c.top, c.bottom);
    for (int y = 0; y < fb.height(); ++y) {
      for (int x = 0; x < fb.width(); ++x) {
        // A side lying off the screen matches no pixel, so it must not be pulled in to the border:
        // -3,-2 5,4 leaves only column 5 down to row 4 and row 4 across to column 5.
        const bool on =
            ((x == l || x == r) && t <= y && y <= b) || ((y == t || y == b) && l <= x && x <= r);
        ASSERT_EQ(fb.at(x, y), on ? 13 : 2) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace pc::raster
