#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "pc/graphics/raster/pixel_vectors.h"
#include "pc/graphics/raster/raster.h"

// A glyph row is drawn as a mask, built once for the row's size x size screen rows: 0xff where
// the glyph has a pixel, 0 where the screen shows through. Wide glyph rows are built and drawn a
// chunk at a time, so the work memory is bounded however large the size.

namespace pc::raster {

namespace {

constexpr std::int64_t kChunk = 256;

// For each glyph row, its eight pixels as a mask of eight bytes, in the order they lie in memory.
const std::array<std::uint64_t, 256> kRowMasks = [] {
  std::array<std::uint64_t, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    std::uint8_t bytes[8];
    for (unsigned c = 0; c < 8; ++c) bytes[c] = (bits << c) & 0x80 ? 0xff : 0;
    std::memcpy(&masks[bits], bytes, sizeof bytes);
  }
  return masks;
}();

// A glyph at size 1 wholly on the screen's columns: each row one read and one write.
void small_glyph(Framebuffer& fb, const Glyph8x8& glyph, std::int64_t pen, std::int64_t top,
                 std::uint8_t colour) {
  const std::uint64_t ink = 0x0101010101010101u * colour;
  for (int r = 0; r < 8; ++r) {
    const std::uint8_t bits = glyph[static_cast<std::size_t>(r)];
    const std::int64_t y = top + r;
    if (bits == 0 || y < 0 || y >= fb.height()) continue;
    std::uint8_t* p = fb.write_row(static_cast<int>(y), colour_bit(colour)) + pen;
    const std::uint64_t mask = kRowMasks[bits];
    std::uint64_t pixels;
    std::memcpy(&pixels, p, 8);
    pixels = (pixels & ~mask) | (ink & mask);
    std::memcpy(p, &pixels, 8);
  }
}

// Draws glyph row `bits` over screen rows [y0, y1] and the glyph's columns that fall in the
// screen's columns [x0, x1]: glyph column c covers [pen + c s, pen + c s + s - 1].
void glyph_row(Framebuffer& fb, std::uint8_t bits, std::int64_t pen, std::int64_t s,
               std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
               std::uint8_t colour) {
  std::uint8_t mask[kChunk];
  for (std::int64_t from = x0; from <= x1; from += kChunk) {
    const std::int64_t to = std::min(x1, from + kChunk - 1);
    const auto n = std::size_t(to - from + 1);
    bool any = false;
    if (s == 1) {
      for (std::size_t i = 0; i < n; ++i) {
        const bool on = (bits << (from + std::int64_t(i) - pen)) & 0x80;
        mask[i] = on ? 0xff : 0;
        any |= on;
      }
    } else {
      for (std::int64_t c = (from - pen) / s; c <= (to - pen) / s; ++c) {
        const bool on = (bits << c) & 0x80;
        const std::int64_t a = std::max(from, pen + c * s), b = std::min(to, pen + c * s + s - 1);
        std::memset(mask + (a - from), on ? 0xff : 0, std::size_t(b - a + 1));
        any |= on;
      }
    }
    if (!any) continue;
    for (std::int64_t y = y0; y <= y1; ++y) {
      std::uint8_t* row = fb.write_row(static_cast<int>(y), colour_bit(colour)) + from;
      std::size_t i = 0;
      for (; i + 16 <= n; i += 16) {
        const Pixels16 m = load16(mask + i);
        store16(row + i, (spread16(colour) & m) | (load16(row + i) & ~m));
      }
      for (; i < n; ++i) row[i] = std::uint8_t((colour & mask[i]) | (row[i] & ~mask[i]));
    }
  }
}

}  // namespace

void bitmap_text(Framebuffer& fb, int x, int y, std::string_view text, int size,
                 std::uint8_t colour, const BitmapFont& font) {
  // 64-bit throughout: 8 x size and the pen position overflow int for large sizes.
  const std::int64_t s = std::max(size, 1);
  const std::int64_t advance = 8 * s;
  const std::int64_t top = y;
  const std::int64_t w = fb.width(), h = fb.height();
  if (top >= h || top + advance <= 0 || w <= 0) return;
  colour &= 15;

  std::int64_t pen = x;
  for (const char ch : text) {
    if (ch == '\0' || pen >= w) break;
    if (pen + advance > 0) {
      const Glyph8x8& glyph = font[static_cast<unsigned char>(ch)];
      if (s == 1 && pen >= 0 && pen + 8 <= w) {
        small_glyph(fb, glyph, pen, top, colour);
        pen += advance;
        continue;
      }
      const std::int64_t x0 = std::max<std::int64_t>(pen, 0);
      const std::int64_t x1 = std::min(pen + advance - 1, w - 1);
      for (int r = 0; r < 8; ++r) {
        const std::uint8_t bits = glyph[static_cast<std::size_t>(r)];
        const std::int64_t y0 = std::max<std::int64_t>(top + r * s, 0);
        const std::int64_t y1 = std::min(top + r * s + s - 1, h - 1);
        if (bits != 0 && y0 <= y1) glyph_row(fb, bits, pen, s, x0, x1, y0, y1, colour);
      }
    }
    pen += advance;
  }
}

}  // namespace pc::raster
