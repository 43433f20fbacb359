#pragma once

#include <array>
#include <cstdint>

namespace pc {

// One glyph of the 8x8 bitmap font: eight rows, top first; bit 7 is the leftmost pixel.
using Glyph8x8 = std::array<std::uint8_t, 8>;
using BitmapFont = std::array<Glyph8x8, 256>;

// Font 0, every code in the IBM PC character set layout; generated at build time.
extern const BitmapFont font8x8;

}  // namespace pc
