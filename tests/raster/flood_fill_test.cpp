#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pc/graphics/raster/raster.h"
#include "screen_rows.h"

namespace pc::raster {
namespace {

using testing::first_difference;
using testing::rows_of;
using testing::screen_from_rows;

// Closed only through diagonal steps: a 4-connected fill must stay inside.
const std::vector<std::string> kDiamond = {
    "..........",  //
    "...1111...",  //
    "..1....1..",  //
    ".1......1.",  //
    "..1....1..",  //
    "...1111...",  //
    "..........",  //
};

struct FillCase {
  const char* name;
  std::vector<std::string> before;
  int x, y;
  std::uint8_t border;
  FillStyle style;
  std::vector<std::string> after;  // empty: the screen must not change
};

const FillCase kFillCases[] = {
    {"diagonal steps hold the fill",
     kDiamond,
     4,
     3,
     1,
     {1, 14},
     {
         "..........",  //
         "...1111...",  //
         "..1eeee1..",  //
         ".1eeeeee1.",  //
         "..1eeee1..",  //
         "...1111...",  //
         "..........",  //
     }},
    {"one missing wall pixel lets it out",
     {
         "..........",  //
         "...1111...",  //
         "..1....1..",  //
         ".1........",  //
         "..1....1..",  //
         "...1111...",  //
         "..........",  //
     },
     4,
     3,
     1,
     {1, 14},
     {
         "eeeeeeeeee",  //
         "eee1111eee",  //
         "ee1eeee1ee",  //
         "e1eeeeeeee",  //
         "ee1eeee1ee",  //
         "eee1111eee",  //
         "eeeeeeeeee",  //
     }},
    {"painting in the border colour does not cut the fill short",
     kDiamond,
     4,
     3,
     1,
     {4, 1},
     {
         "..........",  //
         "...1111...",  //
         "..1...11..",  //
         ".1...1111.",  //
         "..1.1111..",  //
         "...1111...",  //
         "..........",  //
     }},
    {"pixels already in the fill colour are painted through",
     {
         "..........",  //
         ".11111111.",  //
         ".1..e...1.",  //
         ".1..e...1.",  //
         ".11111111.",  //
         "..........",  //
     },
     2,
     2,
     1,
     {4, 14},
     {
         "..........",  //
         ".11111111.",  //
         ".1....ee1.",  //
         ".1...eee1.",  //
         ".11111111.",  //
         "..........",  //
     }},
    {"a winding region is followed up and back down",
     {
         "...........",  //
         ".1.1.1.1.1.",  //
         ".1.1.1.1.1.",  //
         ".1.1.1.1.1.",  //
         ".1...1...1.",  //
         ".111111111.",  //
         "...........",  //
     },
     3,
     4,
     1,
     {1, 14},
     {
         "eeeeeeeeeee",  //
         "e1e1e1e1e1e",  //
         "e1e1e1e1e1e",  //
         "e1e1e1e1e1e",  //
         "e1eee1eee1e",  //
         "e111111111e",  //
         "eeeeeeeeeee",  //
     }},
    // Pattern bits follow screen coordinates, not the seed: rows are e0 c1 83 07 0e 1c 38.
    {"no border colour anywhere: the whole screen, pattern by screen position",
     {
         "..2..3....",  //
         ".2222.....",  //
         "..5..77...",  //
         "1111111111",  //
         "....f.....",  //
         ".a.a.a.a.a",  //
         "9.........",  //
     },
     5,
     3,
     14,
     {4, 1},
     {
         "111.....11",  //
         "11.....111",  //
         "1.....111.",  //
         ".....111..",  //
         "....111...",  //
         "...111....",  //
         "..111.....",  //
     }},
    {"seed on a border pixel", kDiamond, 3, 1, 1, {1, 14}, {}},
    {"seed left of the screen", kDiamond, -1, 3, 1, {1, 14}, {}},
    {"seed right of the screen", kDiamond, 10, 3, 1, {1, 14}, {}},
    {"seed above the screen", kDiamond, 4, -1, 1, {1, 14}, {}},
    {"seed below the screen", kDiamond, 4, 7, 1, {1, 14}, {}},
    {"seed at extreme coordinates", kDiamond, INT_MIN, INT_MAX, 1, {1, 14}, {}},
};

TEST(FloodFill, PaintsExactlyTheRegionOfTheSeed) {
  for (const FillCase& c : kFillCases) {
    SCOPED_TRACE(c.name);
    Framebuffer fb = screen_from_rows(c.before);
    FloodScratch scratch;
    flood_fill(fb, c.x, c.y, c.border, c.style, scratch);
    EXPECT_EQ(rows_of(fb), c.after.empty() ? c.before : c.after);
  }
}

// What the fill must do, worked out the plain way: every pixel reachable from the seed through
// pixels that were not the border colour takes the pattern's colour for its position.
Framebuffer plain_fill(const Framebuffer& before, int x, int y, std::uint8_t border,
                       FillStyle style) {
  Framebuffer after = before;
  if (!before.contains(x, y) || before.at(x, y) == border) return after;
  std::vector<bool> reached(std::size_t(before.width()) * std::size_t(before.height()));
  std::vector<std::pair<int, int>> todo = {{x, y}};
  while (!todo.empty()) {
    const auto [px, py] = todo.back();
    todo.pop_back();
    if (!before.contains(px, py) || before.at(px, py) == border) continue;
    const std::size_t i = std::size_t(py) * std::size_t(before.width()) + std::size_t(px);
    if (reached[i]) continue;
    reached[i] = true;
    const bool set = (pattern_row(style.pattern, py) << (px % 8)) & 0x80;
    after.put(px, py, set ? style.colour : 0);
    todo.insert(todo.end(), {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}});
  }
  return after;
}

// Screens wider than the blocks the fill looks at and paints at once, with walls of the border
// colour at random making rooms, corridors and dead ends, so that runs end inside blocks and at
// the screen's edges, and rows are come back to from above and below. On a screen of one colour
// most rows have no border pixel, and the fill paints those whole without looking; on a screen of
// every colour it looks at them all. One scratch serves every fill, as in the program.
TEST(FloodFill, AgreesWithThePlainWayOnRandomScreens) {
  constexpr std::uint8_t kBorder = 9;
  struct Case {
    const char* name;
    int width, height;
    int walls;  // random straight walls, each under 40 pixels long
    FillStyle style;
    bool plain = false;  // the screen one colour under the walls, not every colour
  };
  const Case cases[] = {
      {"few walls, solid", 203, 41, 30, {1, 14}},
      {"many walls, slashes in the border colour", 150, 60, 120, {4, kBorder}},
      {"a width of whole blocks, cross-hatch", 128, 33, 60, {8, 3}},
      {"a width under one block, bricks", 13, 90, 25, {12, 5}},
      {"crowded, dots", 77, 77, 90, {11, 0}},
      {"a plain screen with a few walls, solid", 640, 61, 5, {1, 14}, true},
      {"a plain screen with a few walls, slashes", 640, 61, 5, {4, 2}, true},
      {"a plain screen, lines in the border colour", 200, 45, 3, {2, kBorder}, true},
      {"a plain screen of many small rooms, bricks", 160, 60, 400, {12, 5}, true},
  };
  std::mt19937 random(20240607);
  FloodScratch scratch;
  for (const Case& c : cases) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE(std::string(c.name) + ", trial " + std::to_string(trial));
      Framebuffer before(c.width, c.height);
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          before.put(x, y, c.plain ? std::uint8_t(3) : std::uint8_t(random() % 16));
      for (int i = 0; i < c.walls; ++i) {
        const int x = int(random() % unsigned(c.width)), y = int(random() % unsigned(c.height));
        const int length = int(random() % 40);
        const bool across = random() % 2;
        for (int j = 0; j < length; ++j)
          before.put(across ? x + j : x, across ? y : y + j, kBorder);
      }
      int x, y;
      do {
        x = int(random() % unsigned(c.width));
        y = int(random() % unsigned(c.height));
      } while (before.at(x, y) == kBorder);  // the seed on a border pixel is tested above

      Framebuffer fb = before;
      flood_fill(fb, x, y, kBorder, c.style, scratch);
      EXPECT_EQ(first_difference(fb, plain_fill(before, x, y, kBorder, c.style)), "");
    }
  }
}

// The try screen's fills: the whole screen white, then the ball's slashes inside its rim, the
// stripes the same blue as the rim.
TEST(FloodFill, TheTryScreensFillsAgreeWithThePlainWay) {
  Framebuffer fb(640, 480);
  fb.clear(4);
  rectangle(fb, 1, 1, 639, 479, 4);
  FloodScratch scratch;
  Framebuffer before = fb;
  flood_fill(fb, 5, 5, 7, {1, 15}, scratch);
  ASSERT_EQ(first_difference(fb, plain_fill(before, 5, 5, 7, {1, 15})), "");

  ellipse(fb, 122, 167, 112, 112, 1);
  before = fb;
  flood_fill(fb, 123, 171, 1, {4, 1}, scratch);
  EXPECT_EQ(first_difference(fb, plain_fill(before, 123, 171, 1, {4, 1})), "");
}

// Two rows for every a and b, -1 and the width standing for no pixel there: a run between border
// pixels at a and b, and an open row over a wall with a gap between a and b. The fill looks at and
// paints whole blocks of pixels where it can, so a run's ends must be found wherever they fall in
// a block, from a seed at either end or between, and so must its start after border pixels; the
// pattern must keep to the screen's columns.
TEST(FloodFill, FindsRunsWhereverTheirEndsAre) {
  constexpr int kWidth = 150;
  constexpr std::uint8_t kBorder = 9;
  const FillStyle kStyle = {4, 14};
  // The screen `before` with the pattern where painted(x, y).
  const auto painted_where = [&](const Framebuffer& before, auto painted) {
    Framebuffer want = before;
    for (int y = 0; y < want.height(); ++y) {
      const std::uint8_t bits = pattern_row(kStyle.pattern, y);
      for (int x = 0; x < want.width(); ++x)
        if (painted(x, y)) want.put(x, y, (bits << (x % 8)) & 0x80 ? kStyle.colour : 0);
    }
    return want;
  };

  FloodScratch scratch;
  for (int a = -1; a < kWidth; ++a) {
    for (int b = a + 2; b <= kWidth; ++b) {
      const auto between = [&](int x) { return x > a && x < b; };

      // A row with a border pixel at each end, over a wall.
      Framebuffer run(kWidth, 2);
      run.clear(3);
      run.put(a, 0, kBorder);
      run.put(b, 0, kBorder);
      for (int x = 0; x < kWidth; ++x) run.put(x, 1, kBorder);
      const Framebuffer run_filled =
          painted_where(run, [&](int x, int y) { return y == 0 && between(x); });
      for (const int seed : {a + 1, (a + b) / 2, b - 1}) {
        Framebuffer fb = run;
        flood_fill(fb, seed, 0, kBorder, kStyle, scratch);
        EXPECT_EQ(first_difference(fb, run_filled), "")
            << "a run between " << a << " and " << b << ", seed " << seed;
      }

      // An open row over a wall with a gap, which the scan of the wall's row has to find.
      Framebuffer gap(kWidth, 2);
      gap.clear(3);
      for (int x = 0; x < kWidth; ++x)
        if (!between(x)) gap.put(x, 1, kBorder);
      Framebuffer fb = gap;
      flood_fill(fb, 0, 0, kBorder, kStyle, scratch);
      EXPECT_EQ(first_difference(
                    fb, painted_where(gap, [&](int x, int y) { return y == 0 || between(x); })),
                "")
          << "a gap between " << a << " and " << b;
    }
  }
}

// The program fills the whole 640x480 screen with blue slashes, border yellow, on a screen with
// no yellow; a second fill must find all its memory already there.
TEST(FloodFill, WholeScreenFillReusesTheScratch) {
  Framebuffer fb(640, 480);
  FloodScratch scratch;
  flood_fill(fb, 320, 240, 14, {4, 1}, scratch);
  for (int y = 0; y < fb.height(); ++y) {
    for (int x = 0; x < fb.width(); ++x) {
      const bool set = (pattern_row(4, y) << (x % 8)) & 0x80;
      ASSERT_EQ(fb.at(x, y), set ? 1 : 0) << x << "," << y;
    }
  }

  const auto* painted = scratch.painted.data();
  const auto* stack = scratch.stack.data();
  fb.clear(3);
  flood_fill(fb, 320, 240, 14, {4, 1}, scratch);
  EXPECT_EQ(scratch.painted.data(), painted);
  EXPECT_EQ(scratch.stack.data(), stack);
  EXPECT_EQ(fb.at(0, 0), 1);
  EXPECT_EQ(fb.at(639, 479), 0);
}

}  // namespace
}  // namespace pc::raster
