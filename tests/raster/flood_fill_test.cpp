#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/graphics/raster/raster.h"
#include "screen_rows.h"

namespace pc::raster {
namespace {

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

  const auto* visited = scratch.visited.data();
  const auto* stack = scratch.stack.data();
  fb.clear(3);
  flood_fill(fb, 320, 240, 14, {4, 1}, scratch);
  EXPECT_EQ(scratch.visited.data(), visited);
  EXPECT_EQ(scratch.stack.data(), stack);
  EXPECT_EQ(fb.at(0, 0), 1);
  EXPECT_EQ(fb.at(639, 479), 0);
}

}  // namespace
}  // namespace pc::raster
