#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

// One point of a glyph, in font units: x to the right of the pen, y down from the baseline (so
// capitals reach up to y = -cap_height). A point with draw set is joined to the one before it by
// a line; a point without lifts the pen and starts a new stroke there. A lone dot is stored as a
// move and a draw to the same place.
struct StrokePoint {
  std::int8_t x;
  std::int8_t y;
  bool draw;
};

// A glyph's points are points[first, first + count). Its strokes start at x = 0 and end at
// x = width; the pen then moves on by advance.
struct StrokeGlyph {
  std::uint16_t first;
  std::uint16_t count;
  std::uint8_t width;
  std::uint8_t advance;
};

// A stroked font covering the printable ASCII codes 32..126; generated at build time.
struct StrokeFont {
  static constexpr int kFirst = 32;
  static constexpr int kLast = 126;

  int cap_height;  // font units from the baseline up to the top of the capitals
  int descender;   // font units from the baseline down to the bottom of g, p, y
  int baseline;    // font units from the top of a text, where it is placed, down to its baseline
  int highest;     // the topmost y of any glyph (negative: above the baseline)
  int lowest;      // the bottommost y of any glyph
  std::array<StrokeGlyph, kLast - kFirst + 1> glyphs;
  std::span<const StrokePoint> points;

  // The glyph of code c, or nullptr if the font has none.
  const StrokeGlyph* glyph(unsigned char c) const {
    if (c < kFirst || c > kLast) return nullptr;
    return &glyphs[static_cast<std::size_t>(c - kFirst)];
  }
};

// Font 1 (triplex) and font 3 (sans-serif), from the Hershey fonts rowmant and rowmans.
extern const StrokeFont triplex_strokes;
extern const StrokeFont sansserif_strokes;

}  // namespace pc
