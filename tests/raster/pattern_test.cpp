/*
 * Checks pattern_row, which returns a row of an eight-row fill design as one byte, by gathering
 * rows 0 to 7 with a helper and comparing whole designs.
 */
#include <array>
#include <climits>
#include <set>

#include <gtest/gtest.h>

#include "pc/graphics/raster/raster.h"

namespace pc::raster {
namespace {

std::array<std::uint8_t, 8> rows_of_pattern(int pattern) {
  std::array<std::uint8_t, 8> rows{};
  for (int y = 0; y < 8; ++y) rows[std::size_t(y)] = pattern_row(pattern, y);
  return rows;
}

TEST(Pattern, FixedDesigns) {
  using Rows = std::array<std::uint8_t, 8>;
  EXPECT_EQ(rows_of_pattern(0), (Rows{}));
  EXPECT_EQ(rows_of_pattern(1), (Rows{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(rows_of_pattern(4), (Rows{0xe0, 0xc1, 0x83, 0x07, 0x0e, 0x1c, 0x38, 0x70}));
  // Numbers outside 0..12 fall back to solid pattern 1, even at the ends of int.
  for (const int outside : {-1, 13, 100, INT_MIN, INT_MAX}) {
    EXPECT_EQ(rows_of_pattern(outside), rows_of_pattern(1)) << outside;
  }
}

TEST(Pattern, RowsRepeatEveryEightScreenRows) {
  for (const int y : {-1, -8, -9, 8, 15, 479, INT_MIN, INT_MAX}) {
    // C++'s % keeps the dividend's sign: -9 % 8 is -1, and adding 8 before reducing again gives
    // row 7.
    EXPECT_EQ(pattern_row(4, y), pattern_row(4, ((y % 8) + 8) % 8)) << y;
  }
}

TEST(Pattern, EveryPatternLooksDifferent) {
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int p = 0; p <= 12; ++p) EXPECT_TRUE(seen.insert(rows_of_pattern(p)).second) << p;
}

}  // namespace
}  // namespace pc::raster
