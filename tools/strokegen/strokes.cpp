/*
 * Turns parsed Hershey glyphs into the point lists and advances of a stroke font for codes 32 to
 * 126. build_stroke_font first proves that the entries are in ASCII order by checking blanks,
 * capitals and descenders against the lines that 'E' and 'p' set. Only then does it use those
 * lines to scale every y, while x is just shifted to start at 0. Any failure throws, so a caller
 * never receives a partly built font.
 */
#include "strokes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace strokegen {
namespace {

constexpr int kCodes = pc::StrokeFont::kLast - pc::StrokeFont::kFirst + 1;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

std::string describe(int code) {
  return "code " + std::to_string(code) + " '" + std::string(1, static_cast<char>(code)) + "'";
}

// Does no bounds check: c must lie in kFirst..kLast, and the entry count must have been checked
// first.
const JhfGlyph& entry_of(const std::vector<JhfGlyph>& entries, char c) {
  return entries[static_cast<std::size_t>(c - pc::StrokeFont::kFirst)];
}

// Starts inside out, so the first point sets all four edges; a single dot gives left == right,
// which is not empty.
struct Extent {
  int left = std::numeric_limits<int>::max();
  int right = std::numeric_limits<int>::min();
  int top = std::numeric_limits<int>::max();
  int bottom = std::numeric_limits<int>::min();
  bool empty() const { return left > right; }
};

Extent extent_of(const JhfGlyph& g) {
  Extent e;
  for (const auto& stroke : g.strokes) {
    for (const JhfPoint& p : stroke) {
      e.left = std::min(e.left, p.x);
      e.right = std::max(e.right, p.x);
      e.top = std::min(e.top, p.y);
      e.bottom = std::max(e.bottom, p.y);
    }
  }
  return e;
}

// v * num / den to the nearest integer, halves away from zero; den > 0.
int scale(int v, int num, int den) {
  // Adding den before dividing by 2 * den rounds the magnitude, and the sign returns afterwards:
  // -3 * 1 / 2 gives (6 + 2) / 4 = 2, so -2.
  const int magnitude = (2 * std::abs(v) * num + den) / (2 * den);
  return v < 0 ? -magnitude : magnitude;
}

template <typename T>
T narrow(int v, const std::string& what) {
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
    fail(what + " " + std::to_string(v) + " does not fit the font table");
  }
  return static_cast<T>(v);
}

}  // namespace

BuiltFont build_stroke_font(const std::vector<JhfGlyph>& entries, const Metrics& metrics) {
  if (entries.size() < kCodes) {
    fail("font has " + std::to_string(entries.size()) + " entries, fewer than the " +
         std::to_string(kCodes) + " of codes 32..126");
  }
  for (int code = pc::StrokeFont::kFirst; code <= pc::StrokeFont::kLast; ++code) {
    const JhfGlyph& g = entries[static_cast<std::size_t>(code - pc::StrokeFont::kFirst)];
    // The inequality catches both faults at once: a space with strokes and any other code without
    // them.
    if (g.strokes.empty() != (code == ' ')) {
      fail(describe(code) + " (entry of line " + std::to_string(g.line) + ")" +
           (code == ' ' ? " is not blank" : " is blank") +
           "; the entries must list codes 32..126 in ASCII order");
    }
  }

  // The lines that 'E' and 'p' set, which the other letters must share.
  const Extent e = extent_of(entry_of(entries, 'E'));
  const int cap_line = e.top, base_line = e.bottom;
  const int descender_line = extent_of(entry_of(entries, 'p')).bottom;
  if (cap_line >= base_line || descender_line <= base_line) {
    fail("'E' and 'p' do not give a capital height and a descender");
  }
  for (char c = 'A'; c <= 'Z'; ++c) {
    const Extent x = extent_of(entry_of(entries, c));
    // Q need only meet the capital line, since its tail may pass the baseline.
    if (x.top != cap_line || (c != 'Q' && x.bottom != base_line)) {
      fail(describe(c) +
           " does not stand between the capital line and the baseline of 'E'; "
           "the entries must list codes 32..126 in ASCII order");
    }
  }
  for (const char c : {'g', 'q', 'y'}) {
    if (extent_of(entry_of(entries, c)).bottom != descender_line) {
      fail(describe(c) +
           " does not reach down as far as 'p'; the entries must list codes "
           "32..126 in ASCII order");
    }
  }

  // The baseline is the row the letters stand on, so the bottom stroke of 'E' lies on the row
  // just above it: capitals fill cap_height rows, descenders the descender rows below them.
  const auto font_y = [&](int y) {
    // Both divisors are positive thanks to the check on 'E' and 'p' above. With cap_height 8 and
    // capitals 21 units tall, the top maps to -7 - 1 = -8 and the baseline to 0 - 1 = -1.
    if (y <= base_line)
      return scale(y - base_line, metrics.cap_height - 1, base_line - cap_line) - 1;
    // The extra 1 in the factor offsets the final - 1, so the bottom of 'p' lands exactly on
    // descender.
    return scale(y - base_line, metrics.descender + 1, descender_line - base_line) - 1;
  };

  BuiltFont font;
  font.metrics = metrics;
  // Since y grows downwards, highest is the smallest y and lowest the largest.
  font.highest = std::numeric_limits<int>::max();
  font.lowest = std::numeric_limits<int>::min();
  for (int code = pc::StrokeFont::kFirst; code <= pc::StrokeFont::kLast; ++code) {
    const JhfGlyph& g = entries[static_cast<std::size_t>(code - pc::StrokeFont::kFirst)];
    BuiltGlyph& out = font.glyphs[static_cast<std::size_t>(code - pc::StrokeFont::kFirst)];
    const Extent x = extent_of(g);
    if (x.empty()) {
      out.advance = (g.right - g.left) / 2 + 1;
      continue;
    }
    const std::string what = describe(code) + " (entry of line " + std::to_string(g.line) + "):";
    out.width = x.right - x.left;
    out.advance = out.width + metrics.gap;
    // Called only for its range check; the advance itself stays an int.
    narrow<std::uint8_t>(out.advance, what + " advance");
    for (const auto& stroke : g.strokes) {
      for (std::size_t i = 0; i < stroke.size(); ++i) {
        const int px = stroke[i].x - x.left, py = font_y(stroke[i].y);
        // The flag is false on a stroke's first point and true on the rest, which separates
        // strokes within the flat list.
        const pc::StrokePoint p{narrow<std::int8_t>(px, what + " x"),
                                narrow<std::int8_t>(py, what + " y"), i > 0};
        out.points.push_back(p);
        // Repeating the point with the flag set gives a lone point a zero-length segment.
        if (stroke.size() == 1) out.points.push_back({p.x, p.y, true});  // a dot
        font.highest = std::min(font.highest, py);
        font.lowest = std::max(font.lowest, py);
      }
    }
  }
  return font;
}

}  // namespace strokegen
