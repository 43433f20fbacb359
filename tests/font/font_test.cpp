// The generated font 0 as the rest of the program sees it.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <set>

#include "pc/graphics/fonts/font8x8.h"

namespace {

using pc::font8x8;
using pc::Glyph8x8;

bool lit(const Glyph8x8& g, int row, int col) {
  return (g[row] >> (7 - col) & 1) != 0;
}

TEST(Font8x8, OnlyNulSpaceAndNoBreakSpaceAreBlank) {
  for (int code = 0; code < 256; ++code) {
    const bool blank_wanted = code == 0 || code == 32 || code == 255;
    EXPECT_EQ(font8x8[code] == Glyph8x8{}, blank_wanted) << "code " << code;
  }
}

// Catches a character drawn as another's stand-in: double lines as single, pointers as arrows.
TEST(Font8x8, NoTwoVisibleCodesLookAlike) {
  std::map<Glyph8x8, int> code_of;
  for (int code = 1; code < 255; ++code) {
    if (code == 32) continue;
    const auto [it, fresh] = code_of.try_emplace(font8x8[code], code);
    EXPECT_TRUE(fresh) << "code " << code << " looks like code " << it->second;
  }
}

TEST(Font8x8, BlockElementsFillTheirPartOfTheCell) {
  struct Case {
    int code;
    Glyph8x8 rows;
  };
  const Case cases[] = {
      {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // █
      {220, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},  // ▄ lower half
      {223, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},  // ▀ upper half
      {221, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},  // ▌ left half, bit 7 leftmost
      {222, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},  // ▐ right half
  };
  for (const Case& c : cases) EXPECT_EQ(font8x8[c.code], c.rows) << "code " << c.code;
}

// Where each ASCII mark sits in its cell; a glyph taken from the wrong code, or rows in the
// wrong order, puts ink where none belongs.
TEST(Font8x8, AsciiMarksSitWhereTheyBelong) {
  struct Case {
    char ch;
    int first_row, last_row;  // all ink lies in these rows
  };
  const Case cases[] = {
      {'_', 6, 7}, {'-', 2, 5}, {'.', 4, 7}, {',', 4, 7}, {'^', 0, 3}, {'\'', 0, 3}, {'"', 0, 3},
  };
  for (const Case& c : cases) {
    const Glyph8x8& g = font8x8[static_cast<unsigned char>(c.ch)];
    for (int row = 0; row < 8; ++row) {
      if (row < c.first_row || row > c.last_row) {
        EXPECT_EQ(g[row], 0) << "'" << c.ch << "' row " << row;
      }
    }
  }
}

TEST(Font8x8, LettersAndFacesAreTheirOwn) {
  EXPECT_NE(font8x8['A'], font8x8['a']);
  EXPECT_NE(font8x8[1], font8x8[2]);  // ☺ outlined, ☻ filled
  int lit1 = 0, lit2 = 0;
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      lit1 += lit(font8x8[1], row, col);
      lit2 += lit(font8x8[2], row, col);
    }
  }
  EXPECT_LT(lit1, lit2);
}

// Box-drawing glyphs must meet at the cell edges so that boxes of single and double lines join
// up: a single line crosses an edge at column 3-4 or row 4, a double line at columns 1-2 and
// 5-6 or rows 3 and 5.
enum Line { kNone, kSingle, kDouble };
struct Box {
  int code;
  Line up, down, left, right;
};
constexpr Box kBoxes[] = {
    {179, kSingle, kSingle, kNone, kNone},     {180, kSingle, kSingle, kSingle, kNone},
    {181, kSingle, kSingle, kDouble, kNone},   {182, kDouble, kDouble, kSingle, kNone},
    {183, kNone, kDouble, kSingle, kNone},     {184, kNone, kSingle, kDouble, kNone},
    {185, kDouble, kDouble, kDouble, kNone},   {186, kDouble, kDouble, kNone, kNone},
    {187, kNone, kDouble, kDouble, kNone},     {188, kDouble, kNone, kDouble, kNone},
    {189, kDouble, kNone, kSingle, kNone},     {190, kSingle, kNone, kDouble, kNone},
    {191, kNone, kSingle, kSingle, kNone},     {192, kSingle, kNone, kNone, kSingle},
    {193, kSingle, kNone, kSingle, kSingle},   {194, kNone, kSingle, kSingle, kSingle},
    {195, kSingle, kSingle, kNone, kSingle},   {196, kNone, kNone, kSingle, kSingle},
    {197, kSingle, kSingle, kSingle, kSingle}, {198, kSingle, kSingle, kNone, kDouble},
    {199, kDouble, kDouble, kNone, kSingle},   {200, kDouble, kNone, kNone, kDouble},
    {201, kNone, kDouble, kNone, kDouble},     {202, kDouble, kNone, kDouble, kDouble},
    {203, kNone, kDouble, kDouble, kDouble},   {204, kDouble, kDouble, kNone, kDouble},
    {205, kNone, kNone, kDouble, kDouble},     {206, kDouble, kDouble, kDouble, kDouble},
    {207, kSingle, kNone, kDouble, kDouble},   {208, kDouble, kNone, kSingle, kSingle},
    {209, kNone, kSingle, kDouble, kDouble},   {210, kNone, kDouble, kSingle, kSingle},
    {211, kDouble, kNone, kNone, kSingle},     {212, kSingle, kNone, kNone, kDouble},
    {213, kNone, kSingle, kNone, kDouble},     {214, kNone, kDouble, kNone, kSingle},
    {215, kDouble, kDouble, kSingle, kSingle}, {216, kSingle, kSingle, kDouble, kDouble},
    {217, kSingle, kNone, kSingle, kNone},     {218, kNone, kSingle, kNone, kSingle},
};

std::uint8_t crossing(Line line) {
  switch (line) {
    case kNone:
      return 0x00;
    case kSingle:
      return 0x18;
    case kDouble:
      return 0x66;
  }
  return 0;
}

std::uint8_t column(const Glyph8x8& g, int col) {
  unsigned bits = 0;
  for (int row = 0; row < 8; ++row) bits = bits << 1 | (lit(g, row, col) ? 1u : 0u);
  return static_cast<std::uint8_t>(bits);
}

// Rows read top to bottom as bits 7..0, like a row's columns left to right.
std::uint8_t side_crossing(Line line) {
  switch (line) {
    case kNone:
      return 0x00;
    case kSingle:
      return 0x08;  // row 4
    case kDouble:
      return 0x14;  // rows 3 and 5
  }
  return 0;
}

TEST(Font8x8, BoxDrawingMeetsAtTheCellEdges) {
  for (const Box& b : kBoxes) {
    const Glyph8x8& g = font8x8[b.code];
    EXPECT_EQ(g[0], crossing(b.up)) << "top edge of code " << b.code;
    EXPECT_EQ(g[7], crossing(b.down)) << "bottom edge of code " << b.code;
    EXPECT_EQ(column(g, 0), side_crossing(b.left)) << "left edge of code " << b.code;
    EXPECT_EQ(column(g, 7), side_crossing(b.right)) << "right edge of code " << b.code;
  }
}

}  // namespace
