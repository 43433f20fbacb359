#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/graphics/raster/pixel_vectors.h"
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
//
// A row whose colours (Framebuffer::row_colours) leave out the border colour is one segment from
// edge to edge: it is painted outright, nothing in it looked at.

namespace pc::raster {

namespace {

// Whether any of the n pixels at p is (kBorder) or is not (!kBorder) the border colour, sixteen
// at a time and one test for all n.
template <bool kBorder, int n>
bool any_in(const std::uint8_t* p, std::uint8_t border) {
  const Pixels16 spread = spread16(border);
  Pixels16 found{};
#pragma GCC unroll 4
  for (int i = 0; i < n; i += 16) {
    if constexpr (kBorder) {
      found |= (Pixels16)(load16(p + i) == spread);
    } else {
      found |= (Pixels16)(load16(p + i) != spread);
    }
  }
  return any16(found);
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

// The first x in [from, to) whose pixel is the border colour, or `to` if there is none.
int first_border(const std::uint8_t* row, int from, int to, std::uint8_t border) {
  int x = from;
  while (x + 64 <= to && !any_in<true, 64>(row + x, border)) x += 64;
  while (x + 16 <= to && !any_in<true, 16>(row + x, border)) x += 16;
  while (x < to && row[x] != border) ++x;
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
        full_top_(h_),
        full_bottom_(h_ - 1),
        words_((w_ + 63) / 64),
        border_(border),
        fb_(fb),
        painted_(scratch.painted),
        stack_(scratch.stack),
        full_(scratch.painted_whole),
        wide_(scratch.pattern_rows) {
    const auto colour = static_cast<std::uint8_t>(style.colour & 15);
    for (int r = 0; r < 8; ++r) {
      const std::uint8_t bits = pattern_row(style.pattern, r);
      for (int i = 0; i < kPatternRow; ++i) pattern_[r][i] = (bits << (i % 8)) & 0x80 ? colour : 0;
      uniform_[r] = bits == 0 || bits == 0xff;
      paints_[r] =
          Colours((bits != 0 ? colour_bit(colour) : 0) | (bits != 0xff ? colour_bit(0) : 0));
    }
    // The painted bits are all clear between fills; the fill clears again the rows it painted.
    const std::size_t words = std::size_t(h_) * std::size_t(words_);
    if (painted_.size() != words) painted_.assign(words, 0);
    if (full_.size() != std::size_t(h_)) full_.assign(std::size_t(h_), 0);
    wide_.resize(8 * std::size_t(w_));
    stack_.clear();
    one_colour_ = std::all_of(uniform_, uniform_ + 8, [&](bool u) { return u; }) &&
                  std::all_of(pattern_, pattern_ + 8,
                              [&](const std::uint8_t* p) { return p[0] == pattern_[0][0]; });
  }

  void run(int x, int y) {
    const int left = no_border(y) ? 0 : left_end(row(y), x, border_);
    const int right = paint_run(y, left);
    push(y + 1, left, right, 1);
    push(y - 1, left, right, -1);

    while (!stack_.empty()) {
      const FloodScratch::Run run = stack_.back();
      stack_.pop_back();
      scan(run.y, run.x1, run.x2, run.dy);
    }
    std::fill(bits(top_), bits(bottom_ + 1), 0);
    std::fill(full_.begin() + full_top_, full_.begin() + full_bottom_ + 1, 0);
  }

 private:
  // Eight pixels of the pattern and then sixteen more, as many as one block of painting takes.
  static constexpr int kPatternRow = 8 + 16;
  // Runs at least this long are copied from the pattern's whole rows.
  static constexpr int kLongRun = 64;

  const std::uint8_t* row(int y) const { return fb_.row(y); }
  bool no_border(int y) const { return !(fb_.row_colours(y) & colour_bit(border_)); }
  std::uint64_t* bits(int y) { return painted_.data() + std::size_t(y) * std::size_t(words_); }

  void scan(int y, int x1, int x2, int dy) {
    // Below (or above) a row painted whole, the rows without a border pixel are painted whole
    // together, with nothing to look at and nothing left to come back to.
    if (x1 == 0 && x2 == w_ - 1) {
      int end = y;
      while (end >= 0 && end < h_ && no_border(end) && !full_[std::size_t(end)]) end += dy;
      if (end != y) {
        paint_rows(std::min(y, end - dy), std::max(y, end - dy));
        y = end;
        if (y < 0 || y >= h_) return;
      }
    }
    const std::uint8_t* pixels = row(y);
    const bool open = no_border(y);
    int x = x1;
    while (true) {
      if (!open) x = first_not_border(pixels, x, x2 + 1, border_);
      if (x > x2) return;
      if (is_painted(y, x)) {
        x = next_unpainted(y, x);
        continue;
      }
      // Only the first run can reach left of the range; a later one starts after a border pixel.
      const int left = open ? 0 : x == x1 ? left_end(pixels, x, border_) : x;
      const int right = paint_run(y, left);
      push(y + dy, left, right, dy);
      // The row we came from was painted over [x1, x2]; beyond it this run has unseen neighbours.
      if (left < x1) push(y - dy, left, x1 - 1, -dy);
      if (right > x2) push(y - dy, x2 + 1, right, -dy);
      x = right + 2;
    }
  }

  // Paints row y from x, which is not the border colour, up to the next border pixel or the
  // screen's edge, and returns the last pixel painted. A long run is copied from the pattern's
  // row as wide as the screen, a short one sixteen pixels at a time: the pattern repeats every
  // eight pixels, so the same sixteen fit every block of a run.
  int paint_run(int y, int x) {
    const int end = no_border(y) ? w_ : first_border(row(y), x, w_, border_);
    const int r = y % 8;
    const Colours paints = paints_[r];
    std::uint8_t* pixels = fb_.write_row(y, paints);
    if (uniform_[r]) {
      std::memset(pixels + x, pattern_[r][0], std::size_t(end - x));
    } else if (end - x >= kLongRun) {
      std::memcpy(pixels + x, wide_row(r) + x, std::size_t(end - x));
    } else {
      std::uint8_t pattern[16];
      std::memcpy(pattern, pattern_[r] + x % 8, sizeof pattern);
      int i = x;
      for (; i + 16 <= end; i += 16) std::memcpy(pixels + i, pattern, 16);
      for (int k = 0; i < end; ++i, ++k) pixels[i] = pattern[k];
    }
    // Painted from edge to edge, the row holds the fill's colours only.
    if (x == 0 && end == w_) fb_.rewrite_row(y, paints);
    mark(y, x, end - 1);
    return end - 1;
  }

  // Paints rows [first, last] whole, in as few writes as the pattern allows: the screen's rows
  // follow one another in memory, and so do the pattern's eight.
  void paint_rows(int first, int last) {
    std::uint8_t* pixels = fb_.rewrite_row(first, paints_[first % 8]);
    for (int y = first; y <= last; ++y) {
      fb_.rewrite_row(y, paints_[y % 8]);
      full_[std::size_t(y)] = 1;
    }
    full_top_ = std::min(full_top_, first);
    full_bottom_ = std::max(full_bottom_, last);
    const auto w = std::size_t(w_);
    if (one_colour_) {
      std::memset(pixels, pattern_[0][0], std::size_t(last - first + 1) * w);
      return;
    }
    // Eight rows from the pattern's own (from the row of `first` on, round to it again), then
    // what is painted copied on after it, twice as much each time: every eight rows the pattern
    // starts again.
    for (int k = 0; k < 8; ++k) wide_row(k);
    const std::size_t total = std::size_t(last - first + 1) * w;
    const std::size_t period = std::min(total, 8 * w);
    const std::size_t tail = std::min(period, std::size_t(8 - first % 8) * w);
    std::memcpy(pixels, wide_.data() + std::size_t(first % 8) * w, tail);
    std::memcpy(pixels + tail, wide_.data(), period - tail);
    for (std::size_t done = period; done < total; done *= 2)
      std::memcpy(pixels + done, pixels, std::min(done, total - done));
  }

  // Row r of the pattern across the whole screen, made when a run first needs it.
  const std::uint8_t* wide_row(int r) {
    std::uint8_t* out = wide_.data() + std::size_t(r) * std::size_t(w_);
    if (!(wide_made_ >> r & 1)) {
      wide_made_ |= 1u << r;
      const int start = std::min(w_, 8);
      std::memcpy(out, pattern_[r], std::size_t(start));
      for (int made = start; made < w_; made *= 2)
        std::memcpy(out + made, out, std::size_t(std::min(made, w_ - made)));
    }
    return out;
  }

  bool is_painted(int y, int x) {
    return full_[std::size_t(y)] || (bits(y)[x / 64] >> (x % 64)) & 1;
  }

  // The first unpainted pixel at or right of x, or w_. The bits beyond w_ are never set.
  int next_unpainted(int y, int x) {
    if (full_[std::size_t(y)]) return w_;
    const std::uint64_t* b = bits(y);
    int i = x / 64;
    std::uint64_t open = ~b[i] & (~std::uint64_t(0) << (x % 64));
    while (open == 0) {
      if (++i == words_) return w_;
      open = ~b[i];
    }
    return std::min(w_, i * 64 + std::countr_zero(open));
  }

  // A row painted whole is marked as such, without its bits.
  void mark(int y, int left, int right) {
    if (left == 0 && right == w_ - 1) {
      full_[std::size_t(y)] = 1;
      full_top_ = std::min(full_top_, y);
      full_bottom_ = std::max(full_bottom_, y);
      return;
    }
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
  int top_, bottom_;            // the rows with painted bits so far
  int full_top_, full_bottom_;  // the rows painted whole so far
  int words_;                   // of painted bits a row
  std::uint8_t border_;
  Framebuffer& fb_;
  std::vector<std::uint64_t>& painted_;
  std::vector<FloodScratch::Run>& stack_;
  std::vector<std::uint8_t>& full_;       // whether each row is painted whole
  std::vector<std::uint8_t>& wide_;       // the pattern's rows as wide as the screen
  unsigned wide_made_ = 0;                // a bit for each of them made in this fill
  std::uint8_t pattern_[8][kPatternRow];  // pixel x of row y is pattern_[y % 8][x % 8]
  bool uniform_[8];                       // whether row y of the pattern is all one colour
  Colours paints_[8];
  bool one_colour_;  // whether the whole pattern is one colour                     // the colours
                     // row y of the pattern paints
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
