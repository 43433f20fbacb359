/*
 * Fills horizontal and vertical runs of pixels, both ends included and given in either order,
 * clipped to the framebuffer before any row is written.
 */
#include <algorithm>
#include <cstdint>
#include <utility>

#include "pc/graphics/raster/raster.h"

namespace pc::raster {

void hline(Framebuffer& fb, std::int64_t x0, std::int64_t x1, std::int64_t y, std::uint8_t colour) {
  if (x0 > x1) std::swap(x0, x1);
  if (y < 0 || y >= fb.height()) return;
  x0 = std::max<std::int64_t>(x0, 0);
  x1 = std::min<std::int64_t>(x1, fb.width() - 1);
  // A run wholly beside the screen ends up reversed: at width 640, 700..800 becomes 700..639.
  if (x0 > x1) return;
  colour &= 15;
  std::uint8_t* row = fb.write_row(static_cast<int>(y), colour_bit(colour));
  std::fill(row + x0, row + x1 + 1, colour);
}

void vline(Framebuffer& fb, std::int64_t x, std::int64_t y0, std::int64_t y1, std::uint8_t colour) {
  if (y0 > y1) std::swap(y0, y1);
  if (x < 0 || x >= fb.width()) return;
  y0 = std::max<std::int64_t>(y0, 0);
  y1 = std::min<std::int64_t>(y1, fb.height() - 1);
  colour &= 15;
  // A column wholly above or below leaves y0 > y1, so nothing is written.
  for (auto y = y0; y <= y1; ++y) fb.write_row(static_cast<int>(y), colour_bit(colour))[x] = colour;
}

}  // namespace pc::raster
