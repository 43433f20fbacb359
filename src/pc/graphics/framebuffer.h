#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pc {

// A set of colour indices, a bit for each of 0..15.
using Colours = std::uint16_t;
constexpr Colours colour_bit(std::uint8_t colour) {
  return Colours(1u << (colour & 15));
}

// The screen memory of the adapter: one colour index (0..15) per pixel, row after row.
// Every write is bounds-checked, so nothing can land outside the screen.
//
// Each row also keeps the colours that may be in it: every colour written to the row since it
// was last written whole. A colour not among them is in none of the row's pixels, which lets a
// flood fill pass over a row with no border pixel without looking at it.
class Framebuffer {
 public:
  Framebuffer() = default;
  Framebuffer(int width, int height)
      : width_(width),
        height_(height),
        pixels_(std::size_t(width) * std::size_t(height), 0),
        colours_(std::size_t(height), colour_bit(0)) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Callers check contains() first.
  std::uint8_t at(int x, int y) const { return pixels_[index(x, y)]; }

  void put(int x, int y, std::uint8_t colour) {
    if (!contains(x, y)) return;
    write_row(y, colour_bit(colour))[x] = colour & 15;
  }

  // Row y for a span writer that writes only the colours `colours` into it (callers clip x to
  // [0, width), and y to [0, height)).
  std::uint8_t* write_row(int y, Colours colours) {
    changed_ = true;
    colours_[std::size_t(y)] |= colours;
    return &pixels_[index(0, y)];
  }
  // Row y for a writer that is about to write every pixel of it, in `colours` only. Rows follow
  // one another in memory, so a writer may write several whole rows from here, calling this for
  // each of them.
  std::uint8_t* rewrite_row(int y, Colours colours) {
    changed_ = true;
    colours_[std::size_t(y)] = colours;
    return &pixels_[index(0, y)];
  }
  const std::uint8_t* row(int y) const { return &pixels_[index(0, y)]; }

  // The colours that may be in row y: a superset of those that are.
  Colours row_colours(int y) const { return colours_[std::size_t(y)]; }

  void clear(std::uint8_t colour) {
    if (!pixels_.empty()) std::memset(pixels_.data(), colour & 15, pixels_.size());
    for (auto& c : colours_) c = colour_bit(colour);
    changed_ = true;
  }

  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  // Drawing marks the screen changed; the host clears the mark when it has shown it.
  bool changed() const { return changed_; }
  void mark_presented() { changed_ = false; }

 private:
  std::size_t index(int x, int y) const {
    return std::size_t(y) * std::size_t(width_) + std::size_t(x);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::vector<Colours> colours_;
  bool changed_ = false;
};

}  // namespace pc
