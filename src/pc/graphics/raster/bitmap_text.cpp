#include <algorithm>
#include <cstdint>

#include "pc/graphics/raster/raster.h"

namespace pc::raster {

void bitmap_text(Framebuffer& fb, int x, int y, std::string_view text, int size,
                 std::uint8_t colour, const BitmapFont& font) {
  // 64-bit throughout: 8 x size and the pen position overflow int for large sizes.
  const std::int64_t s = std::max(size, 1);
  const std::int64_t advance = 8 * s;
  const std::int64_t top = y;
  if (top >= fb.height() || top + advance <= 0 || fb.width() <= 0) return;

  std::int64_t pen = x;
  for (const char ch : text) {
    if (ch == '\0' || pen >= fb.width()) break;
    if (pen + advance > 0) {
      const Glyph8x8& glyph = font[static_cast<unsigned char>(ch)];
      for (int r = 0; r < 8; ++r) {
        const std::int64_t y0 = std::max<std::int64_t>(top + r * s, 0);
        const std::int64_t y1 = std::min<std::int64_t>(top + r * s + s - 1, fb.height() - 1);
        if (y0 > y1 || glyph[static_cast<std::size_t>(r)] == 0) continue;
        for (int c = 0; c < 8; ++c) {
          if (!(glyph[static_cast<std::size_t>(r)] & (0x80 >> c))) continue;
          const std::int64_t x0 = pen + c * s;
          if (x0 >= fb.width()) break;
          for (auto row = y0; row <= y1; ++row) hline(fb, x0, x0 + s - 1, row, colour);
        }
      }
    }
    pen += advance;
  }
}

}  // namespace pc::raster
