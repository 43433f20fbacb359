#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/graphics/raster/raster.h"

// A scanline fill. The scratch mask starts as "this pixel had the border colour" and gains every
// pixel the fill paints, so the region is judged on the screen as it was before the call, and
// whatever colour the fill lays down (the border colour included) neither stops it nor makes it
// visit a pixel twice. The stack holds runs still to be looked at as (y, x1, x2, dy): scan row y
// over [x1, x2] for unpainted pixels; row y - dy over [x1, x2] is already painted.

namespace pc::raster {

namespace {

class Filler {
 public:
  Filler(Framebuffer& fb, FillStyle style, FloodScratch& scratch)
      : fb_(fb),
        w_(fb.width()),
        h_(fb.height()),
        style_(style),
        blocked_(scratch.visited),
        stack_(scratch.stack),
        lines_(scratch.lines) {
    // The eight rows of the pattern laid out across the whole width once, so that painting a
    // run is one copy.
    const auto colour = static_cast<std::uint8_t>(style_.colour & 15);
    lines_.resize(std::size_t(8) * std::size_t(w_));
    for (int r = 0; r < 8; ++r) {
      const std::uint8_t bits = pattern_row(style_.pattern, r);
      std::uint8_t* line = lines_.data() + std::size_t(r) * std::size_t(w_);
      for (int x = 0; x < w_; ++x) line[x] = (bits << (x & 7)) & 0x80 ? colour : 0;
    }
  }

  void run(int x, int y) {
    const std::uint8_t* mask = row_mask(y);
    int left = x, right = x;
    while (left > 0 && !mask[left - 1]) --left;
    right = extend_right(mask, right);
    paint(y, left, right);
    push(y + 1, left, right, 1);
    push(y - 1, left, right, -1);

    while (!stack_.empty()) {
      const int dy = pop();
      const int x2 = pop();
      const int x1 = pop();
      const int row = pop();
      scan(row, x1, x2, dy);
    }
  }

 private:
  std::uint8_t* row_mask(int y) { return blocked_.data() + std::size_t(y) * std::size_t(w_); }

  // The last fillable pixel of the run that starts at or continues through x.
  int extend_right(const std::uint8_t* mask, int x) const {
    const void* stop = std::memchr(mask + x + 1, 1, std::size_t(w_ - x - 1));
    return stop ? int(static_cast<const std::uint8_t*>(stop) - mask) - 1 : w_ - 1;
  }

  void scan(int y, int x1, int x2, int dy) {
    const std::uint8_t* mask = row_mask(y);
    int x = x1;
    while (x <= x2) {
      const void* open = std::memchr(mask + x, 0, std::size_t(x2 - x + 1));
      if (!open) return;
      x = int(static_cast<const std::uint8_t*>(open) - mask);
      int left = x;
      // Only the first run can reach left of the range; a later one starts after a blocked pixel.
      if (x == x1) {
        while (left > 0 && !mask[left - 1]) --left;
      }
      const int right = extend_right(mask, x);
      paint(y, left, right);
      push(y + dy, left, right, dy);
      // The row we came from was painted over [x1, x2]; beyond it this run has unseen neighbours.
      if (left < x1) push(y - dy, left, x1 - 1, -dy);
      if (right > x2) push(y - dy, x2 + 1, right, -dy);
      x = right + 2;
    }
  }

  void paint(int y, int left, int right) {
    const std::size_t n = std::size_t(right - left + 1);
    const std::uint8_t* line = lines_.data() + std::size_t(y & 7) * std::size_t(w_);
    std::memcpy(fb_.row(y) + left, line + left, n);
    std::memset(row_mask(y) + left, 1, n);
  }

  void push(int y, int x1, int x2, int dy) {
    if (y < 0 || y >= h_) return;
    stack_.push_back(y);
    stack_.push_back(x1);
    stack_.push_back(x2);
    stack_.push_back(dy);
  }

  int pop() {
    const int v = stack_.back();
    stack_.pop_back();
    return v;
  }

  Framebuffer& fb_;
  int w_, h_;
  FillStyle style_;
  std::vector<std::uint8_t>& blocked_;
  std::vector<int>& stack_;
  std::vector<std::uint8_t>& lines_;
};

// to[i] = from[i] == border, sixteen pixels at a time (the compilers' vector extension), since
// this runs over the whole screen on every fill.
void mark_border(const std::uint8_t* from, std::uint8_t* to, std::size_t n, std::uint8_t border) {
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  const Bytes spread = Bytes{} + border;
  const Bytes one = Bytes{} + 1;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes v;
    std::memcpy(&v, from + i, 16);
    const Bytes equal = (Bytes)(v == spread) & one;
    std::memcpy(to + i, &equal, 16);
  }
  for (; i < n; ++i) to[i] = from[i] == border;
}

}  // namespace

void flood_fill(Framebuffer& fb, int x, int y, std::uint8_t border, FillStyle style,
                FloodScratch& scratch) {
  if (!fb.contains(x, y)) return;
  border &= 15;
  if (fb.at(x, y) == border) return;

  // resize() and clear() keep the capacity, so a warmed-up scratch allocates nothing.
  const std::vector<std::uint8_t>& pixels = fb.pixels();
  scratch.visited.resize(pixels.size());
  mark_border(pixels.data(), scratch.visited.data(), pixels.size(), border);
  scratch.stack.clear();

  Filler(fb, style, scratch).run(x, y);
}

}  // namespace pc::raster
