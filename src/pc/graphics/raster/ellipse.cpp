#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pc/graphics/raster/raster.h"

// The outline is computed per column and per row rather than by stepping round the curve, so
// that only the columns and rows that are on the screen cost anything: a huge ellipse far off
// the screen is as cheap as a small one. Each pixel is the one the midpoint test picks, which
// for rx = ry is exactly the classic midpoint circle.

namespace pc::raster {

namespace {

using i64 = std::int64_t;
// Squares of radii up to 2^31 times squares of offsets need up to 126 bits; below 2^15 they fit
// 64, which is what every screen's circle uses.
__extension__ typedef unsigned __int128 u128;
constexpr i64 kNarrowRadius = 1 << 15;

// The midpoint choices along the semi-axis p of the ellipse with semi-axes p, q, in unsigned
// arithmetic U wide enough for 4 p^2 q^2. The choice at offset u is the most k in [0, q] with
// k = 0 or the midpoint (u, k - 1/2) strictly inside: 4 q^2 u^2 + p^2 (2k - 1)^2 < 4 p^2 q^2.
// Requires 1 <= p, q and 0 <= u <= p.
template <typename U>
class Midpoints {
 public:
  Midpoints(i64 p, i64 q)
      : p_(p), q_(q), pp_(U(p) * U(p)), qq4_(4 * U(q) * U(q)), rhs_(pp_ * qq4_) {}

  // The choice at u, from scratch.
  i64 at(i64 u) const {
    // The curve is at q * sqrt(1 - (u/p)^2); the wanted k is the most below it plus a half. The
    // floating estimate is off by far less than one, the exact test settles it.
    const double v = double(q_) * std::sqrt(double(p_ - u) * double(p_ + u)) / double(p_);
    i64 k = std::clamp<i64>(static_cast<i64>(std::ceil(v + 0.5)) - 1, 0, q_);
    const U lhs = qq4_ * U(u) * U(u);
    while (k < q_ && inside(lhs, k + 1)) ++k;
    while (k > 0 && !inside(lhs, k)) --k;
    return k;
  }

  // The choice at u, given `k`, the choice at some smaller offset: the choices never rise with u,
  // so walking down from there finds it in as many steps as they fell.
  i64 after(i64 u, i64 k) const {
    const U lhs = qq4_ * U(u) * U(u);
    while (k > 0 && !inside(lhs, k)) --k;
    return k;
  }

 private:
  bool inside(U lhs, i64 k) const {
    const U m = U(2 * k - 1);
    return lhs + pp_ * m * m < rhs_;
  }

  i64 p_, q_;
  U pp_, qq4_, rhs_;
};

// One quarter of the outline, x right and y up from the centre, running from (0, b) to (a, 0).
// Where the curve is flat each column x holds the one pixel height(x); where it is steep each
// row y holds the pixels [lo, width(y)], the run reaching left to the pixel diagonally below
// the end of the row above, so that however flat the ellipse the chain stays 8-connected.
//
// The flat columns are those with b^2 x <= a^2 height(x). There neighbouring columns never
// differ by more than one row: height(x - 1) >= height(x) + 2 would put the midpoint
// (x - 1, height(x) + 3/2) inside and (x, height(x) + 1/2) outside, which needs
// b^2 (2x - 1) > a^2 (2 height(x) + 2). And every steep row reaches at least to the last flat
// column, since its midpoint to the left is nearer the centre than that column's own.
template <typename U>
class Quarter {
 public:
  Quarter(i64 a, i64 b) : a_(a), b_(b), heights_(a, b), widths_(b, a) {
    i64 lo = 0, hi = a_;  // flat(0) holds; flat() flips once
    while (lo < hi) {
      const i64 mid = lo + (hi - lo + 1) / 2;
      if (flat(mid)) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    last_column_ = lo;
    last_row_ = heights_.at(last_column_) - 1;  // at least 0: height(0) = b
  }

  i64 last_column() const { return last_column_; }
  i64 last_row() const { return last_row_; }

  // Calls column(x, height(x)) for the flat columns x in [from, to], in order.
  template <typename Column>
  void columns(i64 from, i64 to, Column column) const {
    if (from > to) return;
    i64 v = heights_.at(from);
    for (i64 x = from;;) {
      column(x, v);
      if (++x > to) break;
      v = heights_.after(x, v);
    }
  }

  // Calls steep(y, lo, hi) for the steep rows y in [from, to], in order: the row's pixels are
  // the columns [lo, hi].
  template <typename Steep>
  void rows(i64 from, i64 to, Steep steep) const {
    if (from > to) return;
    i64 hi = widths_.at(from);
    for (i64 y = from; y <= to; ++y) {
      const i64 next = y == last_row_ ? last_column_ : widths_.after(y + 1, hi);
      steep(y, std::min(next + 1, hi), hi);
      hi = next;
    }
  }

 private:
  bool flat(i64 x) const {
    return u128(b_) * u128(b_) * u128(x) <= u128(a_) * u128(a_) * u128(heights_.at(x));
  }

  i64 a_, b_;
  Midpoints<U> heights_, widths_;
  i64 last_column_ = 0;
  i64 last_row_ = 0;
};

// The offsets u from the centre c for which c + u or c - u lies in [0, size), and u in
// [0, last]: when both sides have some they both start at 0, so one range holds them all.
void offsets_on_screen(i64 c, i64 size, i64 last, i64& from, i64& to) {
  const i64 right_from = std::max<i64>(0, -c), right_to = std::min(last, size - 1 - c);
  const i64 left_from = std::max<i64>(0, c - (size - 1)), left_to = std::min(last, c);
  if (right_from > right_to) {
    from = left_from, to = left_to;
  } else if (left_from > left_to) {
    from = right_from, to = right_to;
  } else {
    from = std::min(right_from, left_from), to = std::max(right_to, left_to);
  }
}

template <typename U>
void outline(Framebuffer& fb, i64 x, i64 y, i64 a, i64 b, std::uint8_t colour) {
  const i64 w = fb.width(), h = fb.height();
  const Quarter<U> q(a, b);
  const auto plot = [&](i64 px, i64 py) {
    if (px >= 0 && px < w && py >= 0 && py < h)
      fb.write_row(static_cast<int>(py), colour_bit(colour))[px] = colour;
  };

  // Flat columns, only those on the screen, on both sides of the centre.
  i64 from = 0, to = 0;
  offsets_on_screen(x, w, q.last_column(), from, to);
  q.columns(from, to, [&](i64 u, i64 v) {
    plot(x + u, y - v);
    plot(x + u, y + v);
    plot(x - u, y - v);
    plot(x - u, y + v);
  });

  // Steep rows on the screen, above and below the centre.
  offsets_on_screen(y, h, q.last_row(), from, to);
  q.rows(from, to, [&](i64 v, i64 lo, i64 hi) {
    hline(fb, x + lo, x + hi, y - v, colour);
    hline(fb, x - hi, x - lo, y - v, colour);
    hline(fb, x + lo, x + hi, y + v, colour);
    hline(fb, x - hi, x - lo, y + v, colour);
  });
}

}  // namespace

void ellipse(Framebuffer& fb, int cx, int cy, int rx, int ry, std::uint8_t colour) {
  if (rx < 0 || ry < 0) return;
  const i64 x = cx, y = cy, a = rx, b = ry;
  const i64 w = fb.width(), h = fb.height();
  if (x + a < 0 || x - a >= w || y + b < 0 || y - b >= h) return;
  colour &= 15;
  if (a == 0 || b == 0) {
    hline(fb, x - a, x + a, y, colour);
    vline(fb, x, y - b, y + b, colour);
    return;
  }
  if (a < kNarrowRadius && b < kNarrowRadius) {
    outline<std::uint64_t>(fb, x, y, a, b, colour);
  } else {
    outline<u128>(fb, x, y, a, b, colour);
  }
}

}  // namespace pc::raster
