/*
 * Pins down the two-way mapping between code page 437 and Unicode. The lower half is compared with
 * literal characters, the upper half with iconv, and a round trip over codes 1 to 255 ties the two
 * directions together. The reverse direction accepts more characters than the forward one yields,
 * and answers -1 for those without a code.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "pc/charset/cp437.h"

namespace {

using pc::cp437_to_unicode;
using pc::unicode_to_cp437;

TEST(Cp437, LowCodesAreGraphicSymbols) {
  const std::u32string low = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  // Guards the indexing below: code 1 sits at index 0, so 31 entries cover codes 1 to 31.
  ASSERT_EQ(low.size(), 31u);
  EXPECT_EQ(cp437_to_unicode(0), U'\0');
  for (unsigned code = 1; code < 32; ++code) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), low[code - 1]) << code;
  }
  EXPECT_EQ(cp437_to_unicode(127), U'⌂');
}

TEST(Cp437, AsciiIsItself) {
  for (char32_t c = 32; c < 127; ++c) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(c)), c);
    EXPECT_EQ(unicode_to_cp437(c), static_cast<int>(c));
  }
}

// glibc's converter is an independent record of the upper half of the set.
TEST(Cp437, UpperHalfAgreesWithTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter";
  for (unsigned code = 128; code < 256; ++code) {
    char in = static_cast<char>(code);
    unsigned char out[4] = {};
    char* in_p = &in;
    char* out_p = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<std::size_t>(-1)) << code;
    // Joins the little-endian bytes, lowest first: code 128 is Ç, bytes C7 00 00 00, giving
    // U+00C7.
    const char32_t want = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), want) << "code " << code;
  }
  iconv_close(cd);
}

TEST(Cp437, EveryCodeRoundTrips) {
  std::set<char32_t> seen;
  // Starts at 1 because U+0000 has no code in the reverse direction.
  for (unsigned code = 1; code < 256; ++code) {
    const char32_t c = cp437_to_unicode(static_cast<std::uint8_t>(code));
    seen.insert(c);
    EXPECT_EQ(unicode_to_cp437(c), static_cast<int>(code)) << "code " << code;
  }
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, OtherFormsOfTheSameShapes) {
  struct Case {
    char32_t c;
    int code;
  };
  // ▶ gives 16, yet 16 gives back ►, as the table of low codes has it.
  const Case cases[] = {
      {U'▶', 16},       {U'◀', 17}, {U'►', 16}, {U'◄', 17}, {U'\u03B2', 225},  // β
      {U'\u03BC', 230},                                                        // μ
      {U'\u2126', 234},                                                        // Ω ohm sign
  };
  for (const Case& k : cases) {
    EXPECT_EQ(unicode_to_cp437(k.c), k.code) << "U+" << std::hex << static_cast<unsigned>(k.c);
  }
}

TEST(Cp437, CharactersOutsideTheSetHaveNoCode) {
  // Control characters are not taken for the symbols at the same numbers: U+000D gives -1,
  // although ♪ has code 13.
  for (char32_t c = 0; c < 32; ++c) EXPECT_EQ(unicode_to_cp437(c), -1) << static_cast<unsigned>(c);
  // U+2501 comes right after a line character of the set, and 0x110000 is just past the last
  // Unicode code point.
  const char32_t others[] = {0x7F, U'À', U'€', U'─' + 1, 0x1F600, 0xFFFF, 0x110000};
  for (char32_t c : others) {
    EXPECT_EQ(unicode_to_cp437(c), -1) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
