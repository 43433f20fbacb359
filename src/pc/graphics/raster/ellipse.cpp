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
// Squares of radii up to 2^31 times squares of offsets need up to 126 bits.
__extension__ typedef unsigned __int128 u128;

// The midpoint choice at offset u along the semi-axis p of the ellipse with semi-axes p, q:
// the most k in [0, q] with k = 0 or the midpoint (u, k - 1/2) strictly inside, that is
// 4 q^2 u^2 + p^2 (2k - 1)^2 < 4 p^2 q^2. Requires 1 <= p, q and 0 <= u <= p.
i64 midpoint_offset(i64 p, i64 q, i64 u) {
  const u128 pp = u128(p) * u128(p);
  const u128 qq = u128(q) * u128(q);
  const u128 lhs = 4 * qq * u128(u) * u128(u);
  const u128 rhs = 4 * pp * qq;
  const auto inside = [&](i64 k) {
    const u128 m = u128(2 * k - 1);
    return lhs + pp * m * m < rhs;
  };
  // The curve is at q * sqrt(1 - (u/p)^2); the wanted k is the most below it plus a half. The
  // floating estimate is off by far less than one, the exact test settles it.
  const double v = double(q) * std::sqrt(double(p - u) * double(p + u)) / double(p);
  i64 k = std::clamp<i64>(static_cast<i64>(std::ceil(v + 0.5)) - 1, 0, q);
  while (k < q && inside(k + 1)) ++k;
  while (k > 0 && !inside(k)) --k;
  return k;
}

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
class Quarter {
 public:
  Quarter(i64 a, i64 b) : a_(a), b_(b) {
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
    last_row_ = height(last_column_) - 1;  // at least 0: height(0) = b
  }

  i64 last_column() const { return last_column_; }
  i64 last_row() const { return last_row_; }

  // The pixel of flat column x, 0 <= x <= last_column().
  i64 height(i64 x) const { return midpoint_offset(a_, b_, x); }

  // The pixels of steep row y, 0 <= y <= last_row(): columns [lo, hi].
  void row(i64 y, i64& lo, i64& hi) const {
    hi = width(y);
    lo = std::min((y == last_row_ ? last_column_ : width(y + 1)) + 1, hi);
  }

 private:
  i64 width(i64 y) const { return midpoint_offset(b_, a_, y); }
  bool flat(i64 x) const {
    return u128(b_) * u128(b_) * u128(x) <= u128(a_) * u128(a_) * u128(height(x));
  }

  i64 a_, b_;
  i64 last_column_ = 0;
  i64 last_row_ = 0;
};

}  // namespace

void ellipse(Framebuffer& fb, int cx, int cy, int rx, int ry, std::uint8_t colour) {
  if (rx < 0 || ry < 0) return;
  const i64 x = cx, y = cy, a = rx, b = ry;
  const i64 w = fb.width(), h = fb.height();
  if (x + a < 0 || x - a >= w || y + b < 0 || y - b >= h) return;
  if (a == 0 || b == 0) {
    hline(fb, x - a, x + a, y, colour);
    vline(fb, x, y - b, y + b, colour);
    return;
  }

  const Quarter q(a, b);

  // Flat columns, only those on the screen: right of the centre, then left of it.
  for (i64 u = std::max<i64>(0, -x), end = std::min(q.last_column(), w - 1 - x); u <= end; ++u) {
    const i64 v = q.height(u);
    vline(fb, x + u, y - v, y - v, colour);
    vline(fb, x + u, y + v, y + v, colour);
  }
  for (i64 u = std::max<i64>(0, x - (w - 1)), end = std::min(q.last_column(), x); u <= end; ++u) {
    const i64 v = q.height(u);
    vline(fb, x - u, y - v, y - v, colour);
    vline(fb, x - u, y + v, y + v, colour);
  }

  // Steep rows on the screen: above the centre, then below it.
  const auto steep_row = [&](i64 v, i64 screen_y) {
    i64 lo = 0, hi = 0;
    q.row(v, lo, hi);
    hline(fb, x + lo, x + hi, screen_y, colour);
    hline(fb, x - hi, x - lo, screen_y, colour);
  };
  for (i64 v = std::max<i64>(0, y - (h - 1)), end = std::min(q.last_row(), y); v <= end; ++v) {
    steep_row(v, y - v);
  }
  for (i64 v = std::max<i64>(0, -y), end = std::min(q.last_row(), h - 1 - y); v <= end; ++v) {
    steep_row(v, y + v);
  }
}

}  // namespace pc::raster
