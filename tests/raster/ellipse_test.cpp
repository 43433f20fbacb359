#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/graphics/raster/raster.h"
#include "screen_rows.h"

namespace pc::raster {
namespace {

using testing::first_difference;
using testing::rows_of;

constexpr std::uint8_t kOutline = 9;
constexpr std::uint8_t kFill = 4;

// The textbook integer midpoint circle, stepping round one octant.
void textbook_circle(Framebuffer& fb, int cx, int cy, int r) {
  int x = 0, y = r, d = 1 - r;
  while (x <= y) {
    for (const auto& [dx, dy] : {std::pair{x, y}, {y, x}}) {
      fb.put(cx + dx, cy + dy, kOutline);
      fb.put(cx - dx, cy + dy, kOutline);
      fb.put(cx + dx, cy - dy, kOutline);
      fb.put(cx - dx, cy - dy, kOutline);
    }
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
  }
}

TEST(Circle, IsTheClassicMidpointCircle) {
  struct Case {
    int cx, cy, r;
  };
  std::vector<Case> cases;
  for (int r = 0; r <= 300; ++r) cases.push_back({320, 240, r});
  cases.push_back({320, 240 + 32767 - 100, 32767});  // only its flat top crosses the screen
  cases.push_back({-32000, 240, 32500});             // only its right side
  cases.push_back({700, -50, 400});                  // partly, through a corner
  cases.push_back({320, 240, 1000});                 // wholly around the screen

  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "centre " << c.cx << "," << c.cy << " radius " << c.r);
    Framebuffer got(640, 480), want(640, 480);
    ellipse(got, c.cx, c.cy, c.r, c.r, kOutline);
    textbook_circle(want, c.cx, c.cy, c.r);
    if (got.pixels() != want.pixels()) FAIL() << first_difference(got, want);
  }
}

// Fills from the centre and checks, row by row, that the fill stayed strictly between the
// outline's leftmost and rightmost pixels. A gap would let the fill reach every pixel outside
// the outline, so looking one pixel beyond the outline's box is enough. With the outline
// wholly on the screen its extreme pixels must also be at cx +- rx and cy +- ry.
::testing::AssertionResult holds_fill(int width, int height, FloodScratch& scratch, int cx, int cy,
                                      int rx, int ry) {
  Framebuffer fb(width, height);
  ellipse(fb, cx, cy, rx, ry, kOutline);
  flood_fill(fb, cx, cy, kOutline, {1, kFill}, scratch);
  if (fb.at(cx, cy) != kFill) return ::testing::AssertionFailure() << "the centre is not filled";

  const int x0 = std::max(cx - rx - 1, 0), x1 = std::min(cx + rx + 1, width - 1);
  const int y0 = std::max(cy - ry - 1, 0), y1 = std::min(cy + ry + 1, height - 1);
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = y0; y <= y1; ++y) {
    // Only outline, fill and untouched pixels exist: walk in from both ends to the first
    // pixel that is not untouched, which must be the outline.
    const std::uint8_t* row = std::as_const(fb).row(y);
    int first = x0, last = x1;
    while (first <= x1 && row[first] == 0) ++first;
    if (first > x1) continue;
    while (row[last] == 0) --last;
    if (row[first] != kOutline || row[last] != kOutline) {
      return ::testing::AssertionFailure() << "the fill got out on row " << y;
    }
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  const bool on_screen = cx - rx >= 0 && cx + rx < width && cy - ry >= 0 && cy + ry < height;
  if (on_screen && (left != cx - rx || right != cx + rx || top != cy - ry || bottom != cy + ry)) {
    return ::testing::AssertionFailure()
           << "the outline spans x " << left << ".." << right << ", y " << top << ".." << bottom;
  }
  if (on_screen && (fb.at(cx - rx, cy) != kOutline || fb.at(cx + rx, cy) != kOutline ||
                    fb.at(cx, cy - ry) != kOutline || fb.at(cx, cy + ry) != kOutline)) {
    return ::testing::AssertionFailure() << "an axis end is missing";
  }
  return ::testing::AssertionSuccess();
}

TEST(Ellipse, OutlinesHoldAFill) {
  FloodScratch scratch;
  for (int r = 1; r <= 300; ++r) EXPECT_TRUE(holds_fill(640, 480, scratch, 320, 240, r, r)) << r;

  // At 640x350 the program scales the vertical radius by 35/48 for the taller pixels.
  for (int r = 1; r <= 300; ++r) {
    const int ry = (r * 35 + 24) / 48;
    EXPECT_TRUE(holds_fill(640, 350, scratch, 320, 175, r, ry)) << r << "x" << ry;
  }

  for (int rx = 1; rx <= 40; ++rx) {
    for (int ry = 1; ry <= 40; ++ry) {
      EXPECT_TRUE(holds_fill(84, 84, scratch, 42, 42, rx, ry)) << rx << "x" << ry;
    }
  }

  const std::pair<int, int> flat[] = {{300, 1},   {300, 2},  {319, 3},  {200, 13},
                                      {1, 239},   {2, 239},  {5, 239},  {13, 200},
                                      {319, 239}, {250, 60}, {60, 230}, {319, 1}};
  for (const auto& [rx, ry] : flat) {
    EXPECT_TRUE(holds_fill(640, 480, scratch, 320, 240, rx, ry)) << rx << "x" << ry;
  }
}

TEST(Ellipse, IsSymmetric) {
  const std::pair<int, int> radii[] = {{1, 1},  {7, 7},  {110, 110}, {115, 115}, {113, 82},
                                       {40, 3}, {3, 40}, {150, 1},   {1, 150},   {97, 61}};
  Framebuffer fb(321, 321);
  const int c = 160;
  for (const auto& [rx, ry] : radii) {
    SCOPED_TRACE(::testing::Message() << rx << "x" << ry);
    fb.clear(0);
    ellipse(fb, c, c, rx, ry, kOutline);
    for (int y = 0; y < fb.height(); ++y) {
      for (int x = 0; x < fb.width(); ++x) {
        const auto p = fb.at(x, y);
        ASSERT_EQ(p, fb.at(2 * c - x, y)) << x << "," << y;
        ASSERT_EQ(p, fb.at(x, 2 * c - y)) << x << "," << y;
        if (rx == ry) {
          ASSERT_EQ(p, fb.at(y, x)) << x << "," << y;
        }
      }
    }
  }
}

TEST(Ellipse, SmallAndDegenerateShapes) {
  struct Case {
    int rx, ry;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {0, 0, {".....", ".....", "..9..", ".....", "....."}},
      {2, 0, {".....", ".....", "99999", ".....", "....."}},
      {0, 2, {"..9..", "..9..", "..9..", "..9..", "..9.."}},
      {-1, 2, {".....", ".....", ".....", ".....", "....."}},
      {2, -1, {".....", ".....", ".....", ".....", "....."}},
      {2, 1, {".999.", "9...9", ".999.", ".....", "....."}},
      {1, 2, {".9...", "9.9..", "9.9..", "9.9..", ".9..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rx << "x" << c.ry);
    Framebuffer fb(5, 5);
    const bool centred = c.rx < 0 || c.ry < 0 || c.rx == 0 || c.ry == 0;
    ellipse(fb, centred ? 2 : c.rx, centred ? 2 : c.ry, c.rx, c.ry, kOutline);
    EXPECT_EQ(rows_of(fb), c.rows);
  }
}

}  // namespace
}  // namespace pc::raster
