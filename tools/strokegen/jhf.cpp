/*
 * Parses text entries into glyphs made of strokes. An entry has a five-column glyph number, a
 * three-column pair count and then two-letter pairs: the first holds the left and right edges, the
 * others are points or pen lifts. parse_jhf takes lines from Lines, joins them until the count is
 * met and then decodes the joined text. The glyph number is checked but not kept. Errors carry a
 * line number, which is why line starts are recorded while joining.
 */
#include "jhf.h"

#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace strokegen {
namespace {

// Coordinates are letters offset from 'R', so "R" is 0, "Q" is -1 and "S" is 1.
constexpr int kOrigin = 'R';

[[noreturn]] void fail(int line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

std::string_view strip_cr(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

bool blank(std::string_view s) {
  return s.find_first_not_of(" \t") == std::string_view::npos;
}

// A right-aligned number in a fixed-width field, or -1 if the field is not one.
int field_number(std::string_view field) {
  // Padding is accepted on the left only: "   12" gives 12, while "12   " and "1 2" give -1. An
  // all-space field is -1 too, so a missing count is not taken for 0. The fields passed in are at
  // most five characters, so the value cannot overflow an int.
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return -1;
  int value = 0;
  for (const char c : field.substr(start)) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Accepts '!' to '~', which is -49 to 44 after the offset from 'R'. Space is left out, as it marks
// a pen lift.
bool coordinate(char c) {
  return c > ' ' && c <= '~';
}

// The file cut into lines, each knowing its number.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  // The line handed out is a view into the text, which must outlive it. A newline at the very end
  // of the text yields no extra empty line, and a last line without one is still returned.
  bool next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', at_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = strip_cr(text_.substr(at_, stop - at_));
    at_ = stop + 1;
    ++number_;
    return true;
  }
  int number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int number_ = 0;
};

}  // namespace

std::vector<JhfGlyph> parse_jhf(std::string_view text) {
  std::vector<JhfGlyph> glyphs;
  Lines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    // Blank lines are skipped between entries only; inside an entry the loop below adds their
    // spaces to the data.
    if (blank(line)) continue;
    const int first_line = lines.number();
    if (line.size() < 8) fail(first_line, "entry is too short for its glyph number and count");
    if (field_number(line.substr(0, 5)) < 0) {
      fail(first_line, "glyph number \"" + std::string(line.substr(0, 5)) + "\" is not a number");
    }
    const int count = field_number(line.substr(5, 3));
    if (count < 0) {
      fail(first_line, "pair count \"" + std::string(line.substr(5, 3)) + "\" is not a number");
    }
    if (count == 0) fail(first_line, "pair count is 0, but an entry starts with the glyph's edges");

    // A long entry goes on over the next lines; keep where each line starts for messages.
    const std::size_t wanted = 2 * static_cast<std::size_t>(count);
    std::string data(line.substr(8));
    std::vector<std::pair<std::size_t, int>> starts = {{0, first_line}};
    // The count includes the edge pair: 40 pairs want 80 characters, and if the first line holds
    // 64, the next one is recorded as starting at offset 64. The carriage return must already be
    // gone here, or it would count as data and shift the pairs.
    while (data.size() < wanted) {
      if (!lines.next(line)) {
        fail(first_line, "entry has " + std::to_string(data.size() / 2) + " of its " +
                             std::to_string(count) + " coordinate pairs when the file ends");
      }
      starts.emplace_back(data.size(), lines.number());
      data += line;
    }
    if (data.size() > wanted) {
      fail(lines.number(), "entry of line " + std::to_string(first_line) + " goes on for " +
                               std::to_string(data.size() - wanted) + " characters after its " +
                               std::to_string(count) + " coordinate pairs");
    }
    // Picks the last line starting at or before the offset, so a pair split over two lines is
    // reported at its first character.
    const auto line_of = [&starts](std::size_t offset) {
      int n = starts.front().second;
      for (const auto& [start, number] : starts) {
        if (start <= offset) n = number;
      }
      return n;
    };

    JhfGlyph glyph;
    glyph.line = first_line;
    std::vector<JhfPoint> stroke;
    for (std::size_t i = 0; i < wanted; i += 2) {
      const char a = data[i], b = data[i + 1];
      const bool pen_up = a == ' ' && b == 'R';
      if (!pen_up && !(coordinate(a) && coordinate(b))) {
        fail(line_of(i), "pair " + std::to_string(i / 2 + 1) + " \"" + std::string{a, b} +
                             "\" of the entry of line " + std::to_string(first_line) +
                             " is not a coordinate pair");
      }
      if (i == 0) {
        if (pen_up) fail(first_line, "entry starts with a pen lift instead of the glyph's edges");
        // "MW" gives left -5 and right 5.
        glyph.left = a - kOrigin;
        glyph.right = b - kOrigin;
        if (glyph.left > glyph.right) {
          fail(first_line, "glyph's left edge lies right of its right edge");
        }
      } else if (pen_up) {
        // Repeated lifts, or one right after the edges, add no empty stroke.
        if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
        // A moved-from vector has no specified contents, so it is emptied before reuse.
        stroke.clear();
      } else {
        stroke.push_back({a - kOrigin, b - kOrigin});
      }
    }
    // The last stroke ends with the entry, without a lift to store it. A count of 1 leaves a glyph
    // with edges and no strokes.
    if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
    glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open the file");
  std::ostringstream out;
  // With an empty file this sets failbit on `out`, not on `file`, so the result is an empty string
  // and not an error.
  out << file.rdbuf();
  if (file.bad()) throw std::runtime_error("cannot read the file");
  return out.str();
}

}  // namespace strokegen
