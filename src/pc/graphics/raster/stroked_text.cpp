#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "pc/graphics/raster/raster.h"

namespace pc::raster {
namespace {

// Size 4 draws a font unit as a pixel; the others grow by about a third of that a step.
constexpr std::array<StrokeScale, 10> kScales = {{
    {1, 2},
    {2, 3},
    {3, 4},
    {1, 1},
    {4, 3},
    {5, 3},
    {2, 1},
    {8, 3},
    {3, 1},
    {10, 3},
}};

// v font units in pixels, to the nearest, halves away from zero.
std::int64_t scaled(std::int64_t v, StrokeScale s) {
  const std::int64_t magnitude = (2 * (v < 0 ? -v : v) * s.num + s.den) / (2 * s.den);
  return v < 0 ? -magnitude : magnitude;
}

}  // namespace

StrokeScale stroke_scale(int size) {
  return kScales[static_cast<std::size_t>(std::clamp(size, 1, 10) - 1)];
}

void stroked_text(Framebuffer& fb, int x, int y, std::string_view text, const StrokeFont& font,
                  int size, std::uint8_t colour) {
  const StrokeScale s = stroke_scale(size);
  // 64-bit: the baseline and the pen may lie far beyond int. Once the rows the glyphs can reach
  // and a glyph's columns cross the screen, every coordinate is close to it.
  const std::int64_t baseline = std::int64_t(y) + scaled(font.baseline, s);
  if (baseline + scaled(font.lowest, s) < 0 || baseline + scaled(font.highest, s) >= fb.height())
    return;

  std::int64_t pen = x;
  for (const char ch : text) {
    if (ch == '\0' || pen >= fb.width()) break;
    const StrokeGlyph* glyph = font.glyph(static_cast<unsigned char>(ch));
    if (!glyph) continue;
    if (pen + scaled(glyph->width, s) >= 0) {
      std::int64_t px = 0, py = 0;
      for (std::size_t i = glyph->first; i < std::size_t(glyph->first) + glyph->count; ++i) {
        const StrokePoint& p = font.points[i];
        const std::int64_t nx = pen + scaled(p.x, s), ny = baseline + scaled(p.y, s);
        if (p.draw) {
          line(fb, static_cast<int>(px), static_cast<int>(py), static_cast<int>(nx),
               static_cast<int>(ny), colour);
        }
        px = nx;
        py = ny;
      }
    }
    pen += scaled(glyph->advance, s);
  }
}

int stroked_text_width(std::string_view text, const StrokeFont& font, int size) {
  const StrokeScale s = stroke_scale(size);
  std::int64_t width = 0;
  for (const char ch : text) {
    if (ch == '\0') break;
    if (const StrokeGlyph* glyph = font.glyph(static_cast<unsigned char>(ch))) {
      width = std::min<std::int64_t>(width + scaled(glyph->advance, s), INT_MAX);
    }
  }
  return static_cast<int>(width);
}

}  // namespace pc::raster
