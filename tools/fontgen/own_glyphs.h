#pragma once

#include <span>

#include "pc/graphics/fonts/font8x8.h"

namespace fontgen {

struct OwnGlyph {
  char32_t c;
  pc::Glyph8x8 rows;
};

// Glyphs we draw ourselves because Debian's 8x8 console font lacks them or draws them wrong.
// They come before the console font's, and follow its style: two-pixel verticals, single lines
// through column 3-4 and row 4, the bottom row left clear.
std::span<const OwnGlyph> own_glyphs();

}  // namespace fontgen
