#pragma once

#include <cstdint>

namespace pc {

// The IBM PC character set: the Unicode character that code `code` shows, with codes 1..31 and
// 127 as their graphic symbols (smileys, card suits, arrows, house). Code 0 maps to U+0000.
char32_t cp437_to_unicode(std::uint8_t code);

}  // namespace pc

namespace pc {

// The code of `c` in the IBM PC character set, or -1 when the set has no such character.
// Both U+25B6/U+25C0 and U+25BA/U+25C4 give the pointers 16 and 17.
int unicode_to_cp437(char32_t c);

}  // namespace pc
