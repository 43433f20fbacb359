#include <cstdint>

#include "pc/graphics/graphics.h"
#include "pc/machine.h"

namespace pc {

namespace {

Graphics& graphics() {
  return machine().graphics;
}

// The PC's int is 16 bits wide: every argument is taken modulo 2^16, as the original code saw it.
int word(int v) {
  return std::int16_t(v);
}

std::uint8_t colour_index(int v) {
  return std::uint8_t(word(v) & 15);
}

}  // namespace

std::int16_t getmaxx() {
  return std::int16_t(graphics().screen.width() - 1);
}
std::int16_t getmaxy() {
  return std::int16_t(graphics().screen.height() - 1);
}

void setcolor(int color) {
  graphics().color = colour_index(color);
}

void rectangle(int left, int top, int right, int bottom) {
  Graphics& g = graphics();
  raster::rectangle(g.screen, word(left), word(top), word(right), word(bottom),
                    std::uint8_t(g.color));
}

void circle(int x, int y, int radius) {
  Graphics& g = graphics();
  int r = word(radius);
  if (r < 0) return;
  // Rounded to the nearest row, so that the circle looks round on the monitor.
  int ry = int((std::int64_t(r) * g.aspect_num * 2 + g.aspect_den) / (2 * g.aspect_den));
  raster::ellipse(g.screen, word(x), word(y), r, ry, std::uint8_t(g.color));
}

void setfillstyle(int pattern, int color) {
  Graphics& g = graphics();
  int p = word(pattern);
  if (p < 0 || p > 12) {
    g.result = gr_error;
    return;
  }
  g.fill = {p, colour_index(color)};
}

void floodfill(int x, int y, int border) {
  Graphics& g = graphics();
  raster::flood_fill(g.screen, word(x), word(y), colour_index(border), g.fill, g.flood);
}

}  // namespace pc
