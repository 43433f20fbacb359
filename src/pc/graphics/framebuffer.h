#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// The screen memory of the adapter: one colour index (0..15) per pixel, row after row.
// Every write is bounds-checked, so nothing can land outside the screen.
class Framebuffer {
 public:
  Framebuffer() = default;
  Framebuffer(int width, int height)
      : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height), 0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Callers check contains() first.
  std::uint8_t at(int x, int y) const { return pixels_[index(x, y)]; }

  void put(int x, int y, std::uint8_t colour) {
    if (!contains(x, y)) return;
    pixels_[index(x, y)] = colour & 15;
    changed_ = true;
  }

  // One row for span writers; callers clip x to [0, width).
  std::uint8_t* row(int y) {
    changed_ = true;
    return &pixels_[index(0, y)];
  }
  const std::uint8_t* row(int y) const { return &pixels_[index(0, y)]; }

  void clear(std::uint8_t colour) {
    for (auto& p : pixels_) p = colour & 15;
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
  bool changed_ = false;
};

}  // namespace pc
