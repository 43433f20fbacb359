#include <algorithm>
#include <cstdint>
#include <utility>

#include "pc/graphics/raster/raster.h"

namespace pc::raster {
namespace {

// The pixels of a line along its major axis a, from a0 to a1 >= a0, with |b1 - b0| <= a1 - a0:
// at a = a0 + k the minor coordinate lies floor((2k |b1 - b0| + n) / 2n) steps from b0 towards
// b1, where n = a1 - a0. Only the steps with a in [0, a_size) are taken, and the first of them is
// found by division, so the work is bounded by the screen whatever the ends.
template <typename Plot>
void walk(std::int64_t a0, std::int64_t b0, std::int64_t a1, std::int64_t b1, std::int64_t a_size,
          std::int64_t b_size, Plot plot) {
  const std::int64_t first = std::max<std::int64_t>(a0, 0);
  const std::int64_t last = std::min<std::int64_t>(a1, a_size - 1);
  if (first > last || std::max(b0, b1) < 0 || std::min(b0, b1) >= b_size) return;
  const std::int64_t step = b1 < b0 ? -1 : 1;
  const auto n = static_cast<std::uint64_t>(a1 - a0);
  const auto m = static_cast<std::uint64_t>(b1 < b0 ? b0 - b1 : b1 - b0);
  if (n == 0) {
    if (b0 >= 0 && b0 < b_size) plot(a0, b0);
    return;
  }

  // Numerator 2km + n over 2n as quotient q and remainder r; k < 2^32 and m <= n < 2^32, so km
  // fits 64 bits where 2km + n might not.
  const auto k = static_cast<std::uint64_t>(first - a0);
  const std::uint64_t km = k * m;
  const std::uint64_t t = n + 2 * (km % n);
  std::uint64_t q = km / n + t / (2 * n);
  std::uint64_t r = t % (2 * n);
  for (std::int64_t a = first; a <= last; ++a) {
    const std::int64_t b = b0 + step * static_cast<std::int64_t>(q);
    if (b >= 0 && b < b_size) {
      plot(a, b);
    } else if (step > 0 ? b >= b_size : b < 0) {
      return;  // past the screen for good
    }
    r += 2 * m;
    if (r >= 2 * n) {
      r -= 2 * n;
      ++q;
    }
  }
}

}  // namespace

void line(Framebuffer& fb, int x0, int y0, int x1, int y1, std::uint8_t colour) {
  const std::uint8_t c = colour & 15;
  const std::int64_t dx = std::int64_t(x1) - x0, dy = std::int64_t(y1) - y0;
  if ((dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy)) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    walk(x0, y0, x1, y1, fb.width(), fb.height(), [&fb, c](std::int64_t x, std::int64_t y) {
      fb.write_row(static_cast<int>(y), colour_bit(c))[x] = c;
    });
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    walk(y0, x0, y1, x1, fb.height(), fb.width(), [&fb, c](std::int64_t y, std::int64_t x) {
      fb.write_row(static_cast<int>(y), colour_bit(c))[x] = c;
    });
  }
}

}  // namespace pc::raster
