#pragma once

#include <array>
#include <vector>

#include "jhf.h"
#include "pc/graphics/fonts/stroke_font.h"

namespace strokegen {

// What a font is made to measure, in font units.
struct Metrics {
  int cap_height = 0;  // from the baseline up to the top of the capitals
  int descender = 0;   // from the baseline down to the bottom of g, p, q, y
  int baseline = 0;    // from the top of a text down to its baseline
  int gap = 0;         // between the strokes of one glyph and the next
};

struct BuiltGlyph {
  int width = 0;
  int advance = 0;
  std::vector<pc::StrokePoint> points;
};

struct BuiltFont {
  Metrics metrics;
  int highest = 0;
  int lowest = 0;
  std::array<BuiltGlyph, pc::StrokeFont::kLast - pc::StrokeFont::kFirst + 1> glyphs;
};

// Codes 32..126 from the first 95 entries (a JHF font lists its glyphs in ASCII order from the
// space; any entries after '~' are left out).
//
// Vertically, the top of 'E' goes to -cap_height, its bottom to the row above the baseline (-1)
// and the bottom of 'p' to +descender: points above the baseline scale by one factor, points below
// by another, each rounded to the nearest unit, halves away from the baseline.
//
// Horizontally a Hershey unit stays one font unit, but the side bearings are dropped: a glyph's
// strokes start at x = 0 and its advance is the width of its strokes plus the gap. A glyph
// without strokes (the space) advances half its Hershey width plus one unit.
//
// Throws std::runtime_error if the entries are too few, not in ASCII order (the space not blank,
// another code blank, a capital other than Q or a descender of g, p, q, y not reaching the lines
// that 'E' and 'p' set), or do not fit the table's types.
BuiltFont build_stroke_font(const std::vector<JhfGlyph>& entries, const Metrics& metrics);

}  // namespace strokegen
