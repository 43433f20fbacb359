#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace strokegen {

// Hershey coordinates: x to the right, y downwards, both centred on the glyph's origin.
struct JhfPoint {
  int x = 0;
  int y = 0;
  bool operator==(const JhfPoint&) const = default;
};

// One entry of a JHF file: the glyph's left and right edges (its width, bearings included) and
// its strokes, each a polyline of one or more points.
struct JhfGlyph {
  int left = 0;
  int right = 0;
  std::vector<std::vector<JhfPoint>> strokes;
  int line = 0;  // where the entry starts in the file, for messages
};

// The entries in file order. An entry is a five-column glyph number, a three-column count of
// coordinate pairs (the edges included), then the pairs, where " R" lifts the pen; an entry
// longer than its line goes on over the following lines. Throws std::runtime_error naming the
// line of anything malformed.
std::vector<JhfGlyph> parse_jhf(std::string_view text);

// The whole file; throws std::runtime_error.
std::string read_file(const std::string& path);

}  // namespace strokegen
