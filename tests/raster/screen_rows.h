#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pc/graphics/framebuffer.h"

// Small screens written as rows of text: '.' is colour 0, '1'..'9' and 'a'..'f' the others.
namespace pc::raster::testing {

inline Framebuffer screen_from_rows(const std::vector<std::string>& rows) {
  Framebuffer fb(int(rows.empty() ? 0 : rows[0].size()), int(rows.size()));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const char c = rows[y][x];
      const int colour = c == '.' ? 0 : c <= '9' ? c - '0' : c - 'a' + 10;
      fb.put(int(x), int(y), std::uint8_t(colour));
    }
  }
  return fb;
}

inline std::vector<std::string> rows_of(const Framebuffer& fb) {
  std::vector<std::string> rows;
  for (int y = 0; y < fb.height(); ++y) {
    std::string row;
    for (int x = 0; x < fb.width(); ++x)
      row +=
          "."
          "123456789abcdef"[fb.at(x, y)];
    rows.push_back(row);
  }
  return rows;
}

// Where two screens of the same size first differ, for a failure message; "" if nowhere.
inline std::string first_difference(const Framebuffer& got, const Framebuffer& want) {
  if (got.pixels() == want.pixels()) return "";
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      if (got.at(x, y) != want.at(x, y)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
               std::to_string(got.at(x, y)) + ", want " + std::to_string(want.at(x, y));
      }
    }
  }
  return "";
}

}  // namespace pc::raster::testing
