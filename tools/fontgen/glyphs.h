#pragma once

#include <array>
#include <string>

#include "pc/graphics/fonts/font8x8.h"
#include "psf.h"

namespace fontgen {

// Where the glyph of one code came from, for the comments in the generated source.
enum class Origin { kBlank, kConsoleFont, kOwn };

struct BuiltFont {
  pc::BitmapFont glyphs{};
  std::array<Origin, 256> origin{};
};

// Font 0: each code 1..255 gets our own glyph for its PC character if we have one, else the
// console font's; code 0 stays blank. Throws std::runtime_error, naming the code, if `font` is
// not 8x8, if a code finds no glyph, if a code other than 32 and 255 comes out blank, or if
// two codes come out alike (a font drawing one character as another's stand-in).
BuiltFont build_font(const PsfFont& font);

// `c` in UTF-8, for messages and comments.
std::string to_utf8(char32_t c);

}  // namespace fontgen
