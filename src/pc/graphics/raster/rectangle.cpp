/*
 * Draws a one-pixel rectangle outline from two horizontal and two vertical spans, which do the
 * clipping, so corners may lie off screen.
 */
#include <utility>

#include "pc/graphics/raster/raster.h"

namespace pc::raster {

void rectangle(Framebuffer& fb, int left, int top, int right, int bottom, std::uint8_t colour) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  hline(fb, left, right, top, colour);
  hline(fb, left, right, bottom, colour);
  vline(fb, left, top, bottom, colour);
  vline(fb, right, top, bottom, colour);
}

}  // namespace pc::raster
