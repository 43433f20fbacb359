#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/graphics/raster/raster.h"

// A scanline fill. Call a row's maximal stretch of pixels that were not the border colour a
// segment. A run is only ever painted from an unpainted pixel out to the border pixels (or the
// screen's edges) at both of its ends, so the fill paints whole segments and never a border pixel:
// outside the painted segments the screen is still as it was before the call, and a run's ends
// are found by looking for the border colour on the screen itself. Inside them the fill's own
// colours (the border colour included) mean nothing, so one bit a pixel in the scratch says what
// is painted, and the scan of a row steps over it; nothing is visited twice.
//
// The stack holds runs still to be looked at: scan row y over [x1, x2] for unpainted pixels; row
// y - dy over [x1, x2] is already painted.

namespace pc::raster {

namespace {

// Whether any of the n pixels at p is (kBorder) or is not (!kBorder) the border colour: sixteen
// at a time with the compilers' vector extension where there is one, and one test for all n.
template <bool kBorder, int n>
bool any_in(const std::uint8_t* p, std::uint8_t border) {
#if defined(__GNUC__)
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  const Bytes spread = Bytes{} + border;
  Bytes found{};
#pragma GCC unroll 4
  for (int i = 0; i < n; i += 16) {
    Bytes v;
    std::memcpy(&v, p + i, 16);
    if constexpr (kBorder) {
      found |= (Bytes)(v == spread);
    } else {
      found |= (Bytes)(v != spread);
    }
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
#else
  return std::any_of(p, p + n, [&](std::uint8_t c) { return (c == border) == kBorder; });
#endif
}

// The first x in [from, to) whose pixel is not the border colour, or `to` if there is none: the
// first pixel on its own, where most searches end, then long blocks up to the one with the hit,
// short ones, and pixel by pixel.
int first_not_border(const std::uint8_t* row, int from, int to, std::uint8_t border) {
  int x = from;
  if (x < to && row[x] != border) return x;
  while (x + 64 <= to && !any_in<false, 64>(row + x, border)) x += 64;
  while (x + 16 <= to && !any_in<false, 16>(row + x, border)) x += 16;
  while (x < to && row[x] == border) ++x;
  return x;
}

// The left end of the stretch of non-border pixels that ends at x.
int left_end(const std::uint8_t* row, int x, std::uint8_t border) {
  while (x >= 64 && !any_in<true, 64>(row + x - 64, border)) x -= 64;
  while (x >= 16 && !any_in<true, 16>(row + x - 16, border)) x -= 16;
  while (x > 0 && row[x - 1] != border) --x;
  return x;
}

class Filler {
 public:
  Filler(Framebuffer& fb, std::uint8_t border, FillStyle style, FloodScratch& scratch)
      : w_(fb.width()),
        h_(fb.height()),
        top_(h_),
        bottom_(h_ - 1),
        words_((w_ + 63) / 64),
        border_(border),
        screen_(fb.row(0)),
        painted_(scratch.painted),
        stack_(scratch.stack) {
    const auto colour = static_cast<std::uint8_t>(style.colour & 15);
    for (int r = 0; r < 8; ++r) {
      const std::uint8_t bits = pattern_row(style.pattern, r);
      for (int i = 0; i < kPatternRow; ++i) pattern_[r][i] = (bits << (i % 8)) & 0x80 ? colour : 0;
    }
    // The painted bits are all clear between fills; the fill clears again the rows it painted.
    const std::size_t words = std::size_t(h_) * std::size_t(words_);
    if (painted_.size() != words) painted_.assign(words, 0);
    stack_.clear();
  }

  void run(int x, int y) {
    const int left = left_end(row(y), x, border_);
    const int right = paint_run(y, left);
    push(y + 1, left, right, 1);
    push(y - 1, left, right, -1);

    while (!stack_.empty()) {
      const FloodScratch::Run run = stack_.back();
      stack_.pop_back();
      scan(run.y, run.x1, run.x2, run.dy);
    }
    std::fill(bits(top_), bits(bottom_ + 1), 0);
  }

 private:
  // Eight pixels of the pattern and then sixteen more, as many as one block of painting takes.
  static constexpr int kPatternRow = 8 + 16;

  std::uint8_t* row(int y) { return screen_ + std::size_t(y) * std::size_t(w_); }
  std::uint64_t* bits(int y) { return painted_.data() + std::size_t(y) * std::size_t(words_); }

  void scan(int y, int x1, int x2, int dy) {
    const std::uint8_t* pixels = row(y);
    int x = x1;
    while (true) {
      x = first_not_border(pixels, x, x2 + 1, border_);
      if (x > x2) return;
      if (is_painted(y, x)) {
        x = next_unpainted(y, x);
        continue;
      }
      // Only the first run can reach left of the range; a later one starts after a border pixel.
      const int left = x == x1 ? left_end(pixels, x, border_) : x;
      const int right = paint_run(y, left);
      push(y + dy, left, right, dy);
      // The row we came from was painted over [x1, x2]; beyond it this run has unseen neighbours.
      if (left < x1) push(y - dy, left, x1 - 1, -dy);
      if (right > x2) push(y - dy, x2 + 1, right, -dy);
      x = right + 2;
    }
  }

  // Paints row y from x, which is not the border colour, up to the next border pixel or the
  // screen's edge, looking and painting a block at a time, and returns the last pixel painted.
  // The pattern repeats every eight pixels, so the same pattern pixels fit every block of a run.
  int paint_run(int y, int x) {
    // Copies in locals, which the stores to the screen cannot be taken to change.
    const int w = w_;
    const std::uint8_t border = border_;
    std::uint8_t pattern[16];
    std::memcpy(pattern, pattern_[y % 8] + x % 8, sizeof pattern);

    std::uint8_t* pixels = row(y);
    const int left = x;
    for (; x + 64 <= w && !any_in<true, 64>(pixels + x, border); x += 64) {
      std::memcpy(pixels + x, pattern, 16);
      std::memcpy(pixels + x + 16, pattern, 16);
      std::memcpy(pixels + x + 32, pattern, 16);
      std::memcpy(pixels + x + 48, pattern, 16);
    }
    for (; x + 16 <= w && !any_in<true, 16>(pixels + x, border); x += 16)
      std::memcpy(pixels + x, pattern, 16);
    for (int i = 0; x < w && pixels[x] != border; ++x, ++i) pixels[x] = pattern[i];
    mark(y, left, x - 1);
    return x - 1;
  }

  bool is_painted(int y, int x) { return (bits(y)[x / 64] >> (x % 64)) & 1; }

  // The first unpainted pixel at or right of x, or w_. The bits beyond w_ are never set.
  int next_unpainted(int y, int x) {
    const std::uint64_t* b = bits(y);
    int i = x / 64;
    std::uint64_t open = ~b[i] & (~std::uint64_t(0) << (x % 64));
    while (open == 0) {
      if (++i == words_) return w_;
      open = ~b[i];
    }
    return std::min(w_, i * 64 + std::countr_zero(open));
  }

  void mark(int y, int left, int right) {
    std::uint64_t* b = bits(y);
    const int first = left / 64, last = right / 64;
    const std::uint64_t from_left = ~std::uint64_t(0) << (left % 64);
    const std::uint64_t to_right = ~std::uint64_t(0) >> (63 - right % 64);
    if (first == last) {
      b[first] |= from_left & to_right;
    } else {
      b[first] |= from_left;
      std::fill(b + first + 1, b + last, ~std::uint64_t(0));
      b[last] |= to_right;
    }
    top_ = std::min(top_, y);
    bottom_ = std::max(bottom_, y);
  }

  void push(int y, int x1, int x2, int dy) {
    if (y >= 0 && y < h_) stack_.push_back({y, x1, x2, dy});
  }

  int w_, h_;
  int top_, bottom_;  // the rows painted so far
  int words_;         // of painted bits a row
  std::uint8_t border_;
  std::uint8_t* screen_;
  std::vector<std::uint64_t>& painted_;
  std::vector<FloodScratch::Run>& stack_;
  std::uint8_t pattern_[8][kPatternRow];  // pixel x of row y is pattern_[y % 8][x % 8]
};

}  // namespace

void flood_fill(Framebuffer& fb, int x, int y, std::uint8_t border, FillStyle style,
                FloodScratch& scratch) {
  if (!fb.contains(x, y)) return;
  border &= 15;
  if (fb.at(x, y) == border) return;
  Filler(fb, border, style, scratch).run(x, y);
}

}  // namespace pc::raster
