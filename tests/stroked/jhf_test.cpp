// The stroked-font generator's parsing and fitting, on small fonts made here.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "jhf.h"
#include "strokes.h"

namespace strokegen {
namespace {

using Stroke = std::vector<JhfPoint>;

// An entry is a glyph number in five columns, a pair count in three, then the pairs. A coordinate
// is its character's code minus that of 'R', so "JZ" gives -8 and 8. The count includes the first
// pair, which holds the left and right edges, and the pen lifts: the second entry's 9 are the
// edges, one lift and seven points.
TEST(Jhf, ReadsEntriesContinuedOverLines) {
  // The second entry goes on over three lines, breaking inside a pen lift (" R") and inside a
  // pair; the third has Windows line ends, and the file no final line end.
  const std::vector<JhfGlyph> g = parse_jhf(
      "    1  1JZ\n"
      "  714  9MWRFRT R\n"
      "RYQZR\n"
      "[SZRY\n"
      "\n"
      "12345  4I[RR RUV\r\n"
      "    4  2NVRT");
  ASSERT_EQ(g.size(), 4u);

  EXPECT_EQ(g[0].left, -8);
  EXPECT_EQ(g[0].right, 8);
  EXPECT_TRUE(g[0].strokes.empty());

  EXPECT_EQ(g[1].line, 2);
  EXPECT_EQ(g[1].left, -5);
  EXPECT_EQ(g[1].right, 5);
  EXPECT_EQ(g[1].strokes,
            (std::vector<Stroke>{{{0, -12}, {0, 2}}, {{0, 7}, {-1, 8}, {0, 9}, {1, 8}, {0, 7}}}));

  EXPECT_EQ(g[2].line, 6);
  EXPECT_EQ(g[2].left, -9);
  EXPECT_EQ(g[2].right, 9);
  // A stroke of a single point is kept, here one on each side of the pen lift.
  EXPECT_EQ(g[2].strokes, (std::vector<Stroke>{{{0, 0}}, {{3, 4}}}));

  EXPECT_EQ(g[3].line, 7);
  EXPECT_EQ(g[3].strokes, (std::vector<Stroke>{{{0, 2}}}));
}

TEST(Jhf, RejectsMalformedEntries) {
  struct Case {
    const char* text;
    // A part of the message, enough to tell which check failed. For an entry continued over lines
    // it can name two: the line of the bad pair and the line where the entry starts.
    const char* message;
  };
  const Case cases[] = {
      {"   1\n", "line 1: entry is too short"},
      {"  x01  1JZ\n", "line 1: glyph number \"  x01\" is not a number"},
      {"    1 x1JZ\n", "line 1: pair count \" x1\" is not a number"},
      {"    1  0\n", "line 1: pair count is 0"},
      {"    1  1JZ\n    2  4JZRFRT\n", "line 2: entry has 3 of its 4 coordinate pairs"},
      {"    1  4JZRF\nRT\n", "line 1: entry has 3 of its 4 coordinate pairs when the file ends"},
      {"    1  2JZRFRT\n", "line 1: entry of line 1 goes on for 2 characters after its 2"},
      {"    1  3JZRF X\n", "line 1: pair 3 \" X\" of the entry of line 1 is not a coordinate"},
      {"    1  3JZ\nRF X\n", "line 2: pair 3 \" X\" of the entry of line 1"},
      {"    1  2 RRF\n", "line 1: entry starts with a pen lift"},
      {"    1  1ZJ\n", "line 1: glyph's left edge lies right of its right edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_jhf(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// A font in Hershey's layout (capitals from y = -12 to the baseline at 9, descenders to 16):
// capitals and descenders one diagonal stroke each, every other code a shorter one, '.' a dot.
std::vector<JhfGlyph> hershey_like() {
  std::vector<JhfGlyph> font;
  for (int code = 32; code <= 127; ++code) {
    JhfGlyph g{.left = -6, .right = 6, .strokes = {{{-2, -5}, {3, 9}}}, .line = code - 31};
    if (code == ' ') g = {.left = -8, .right = 8, .strokes = {}, .line = 1};
    if (code >= 'A' && code <= 'Z') g.strokes = {{{-4, -12}, {4, code == 'Q' ? 11 : 9}}};
    if (code == 'g' || code == 'p' || code == 'q' || code == 'y') g.strokes = {{{-3, -5}, {2, 16}}};
    if (code == '.') g.strokes = {{{0, 8}}};
    font.push_back(g);
  }
  return font;
}

constexpr Metrics kTriplexLike = {.cap_height = 24, .descender = 7, .baseline = 34, .gap = 3};

const BuiltGlyph& glyph(const BuiltFont& f, char c) {
  return f.glyphs[static_cast<std::size_t>(c - 32)];
}

std::vector<std::string> points(const BuiltGlyph& g) {
  std::vector<std::string> out;
  for (const pc::StrokePoint& p : g.points) {
    out.push_back(std::to_string(p.x) + "," + std::to_string(p.y) + (p.draw ? " draw" : " move"));
  }
  return out;
}

// Each glyph is shifted to put its leftmost point at x = 0: the -4 and 4 of 'E' become 0 and 8,
// whatever its left edge of -6.
TEST(StrokeFit, ScalesAboveAndBelowTheBaselineApartAndDropsTheBearings) {
  const BuiltFont f = build_stroke_font(hershey_like(), kTriplexLike);
  // 21 units of capital become the 23 rows from -24 to -1, so 14 units of x-height reach -16;
  // the 7 units of descender become the 8 rows from -1 down to 7.
  EXPECT_EQ(points(glyph(f, 'E')), (std::vector<std::string>{"0,-24 move", "8,-1 draw"}));
  // The tail of 'Q' ends 2 units below the baseline: 2 * 8 / 7 is about 2.3, which from row -1
  // rounds to row 1.
  EXPECT_EQ(points(glyph(f, 'Q')), (std::vector<std::string>{"0,-24 move", "8,1 draw"}));
  EXPECT_EQ(points(glyph(f, 'p')), (std::vector<std::string>{"0,-16 move", "5,7 draw"}));
  EXPECT_EQ(points(glyph(f, 'a')), (std::vector<std::string>{"0,-16 move", "5,-1 draw"}));
  // A lone point becomes a move and a draw to the same place, so the dot still has something to
  // draw.
  EXPECT_EQ(points(glyph(f, '.')), (std::vector<std::string>{"0,-2 move", "0,-2 draw"}));
  EXPECT_TRUE(glyph(f, ' ').points.empty());

  EXPECT_EQ(glyph(f, 'E').width, 8);
  // The width plus the gap of 3; the dot, with no width, advances by the gap alone.
  EXPECT_EQ(glyph(f, 'E').advance, 11);
  EXPECT_EQ(glyph(f, '.').advance, 3);
  EXPECT_EQ(glyph(f, ' ').advance, 9);
  EXPECT_EQ(f.highest, -24);
  EXPECT_EQ(f.lowest, 7);
}

TEST(StrokeFit, RejectsFontsNotInAsciiOrder) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<JhfGlyph>&);
    const char* message;
  };
  const Case cases[] = {
      {"too few entries", [](std::vector<JhfGlyph>& f) { f.resize(94); },
       "font has 94 entries, fewer than the 95"},
      {"no space first", [](std::vector<JhfGlyph>& f) { f.erase(f.begin()); },
       "code 32 ' ' (entry of line 2) is not blank"},
      {"a blank letter", [](std::vector<JhfGlyph>& f) { f['k' - 32].strokes.clear(); },
       "code 107 'k' (entry of line 76) is blank"},
      {"capitals and small letters swapped",
       [](std::vector<JhfGlyph>& f) { std::swap(f['B' - 32], f['b' - 32]); },
       "code 66 'B' does not stand between the capital line and the baseline"},
      {"a short descender", [](std::vector<JhfGlyph>& f) { f['y' - 32].strokes[0][1].y = 14; },
       "code 121 'y' does not reach down as far as 'p'"},
      {"too wide", [](std::vector<JhfGlyph>& f) { f['W' - 32].strokes[0][1].x = 200; },
       "code 87 'W' (entry of line 56): x 204 does not fit the font table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because spoil changes the font in place.
    std::vector<JhfGlyph> font = hershey_like();
    c.spoil(font);
    try {
      build_stroke_font(font, kTriplexLike);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace strokegen
