// The font generator's parsing and glyph choice, on small fonts made here.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "glyphs.h"
#include "pc/charset/cp437.h"
#include "psf.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_utf8(Bytes& b, char32_t c) {
  if (c < 0x80) {
    b.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    b.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
    b.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    b.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
    b.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
    b.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

// A PSF1 file of 256 8x8 glyphs; glyph i has every row i, and its table entry lists U+4E00+i,
// then a combining sequence that must not count as a character of its own.
Bytes psf1() {
  Bytes b = {0x36, 0x04, 0x02, 8};
  for (unsigned i = 0; i < 256; ++i) b.insert(b.end(), 8, static_cast<std::uint8_t>(i));
  for (unsigned i = 0; i < 256; ++i) {
    put16(b, 0x4E00 + i);
    put16(b, 0xFFFE);
    put16(b, 0x0041);
    put16(b, 0x0301);
    put16(b, 0xFFFF);
  }
  return b;
}

// A PSF2 file of `count` glyphs of width x height; glyph i is all bytes i and stands for
// U+00C0+i (two UTF-8 bytes) and U+2500+i (three), then a sequence to be skipped.
Bytes psf2(std::uint32_t count, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t size = (width + 7) / 8 * height;
  Bytes b = {0x72, 0xB5, 0x4A, 0x86};
  put32(b, 0);
  put32(b, 32);
  put32(b, 1);
  put32(b, count);
  put32(b, size);
  put32(b, height);
  put32(b, width);
  for (std::uint32_t i = 0; i < count; ++i) b.insert(b.end(), size, static_cast<std::uint8_t>(i));
  for (std::uint32_t i = 0; i < count; ++i) {
    put_utf8(b, 0x00C0 + i);
    put_utf8(b, 0x2500 + i);
    b.push_back(0xFE);
    put_utf8(b, U'e');
    put_utf8(b, 0x0301);
    b.push_back(0xFF);
  }
  return b;
}

TEST(Psf, ReadsPsf1GlyphsAndTable) {
  const fontgen::PsfFont f = fontgen::parse_psf(psf1());
  EXPECT_EQ(f.width, 8u);
  EXPECT_EQ(f.height, 8u);
  ASSERT_EQ(f.glyphs.size(), 256u);
  EXPECT_EQ(f.glyphs[200], Bytes(8, 200));
  EXPECT_EQ(f.glyph_of.at(0x4E00 + 200), 200u);
  EXPECT_EQ(f.glyph_of.count(U'A'), 0u);
  EXPECT_EQ(f.glyph_of.count(0x0301), 0u);
}

TEST(Psf, ReadsPsf2GlyphsAndUtf8Table) {
  const fontgen::PsfFont f = fontgen::parse_psf(psf2(3, 8, 8));
  ASSERT_EQ(f.glyphs.size(), 3u);
  EXPECT_EQ(f.glyphs[2], Bytes(8, 2));
  EXPECT_EQ(f.glyph_of.at(0x00C2), 2u);
  EXPECT_EQ(f.glyph_of.at(0x2502), 2u);
  EXPECT_EQ(f.glyph_of.count(U'e'), 0u);
}

TEST(Psf, ReadsWideGlyphsTwoBytesARow) {
  const fontgen::PsfFont f = fontgen::parse_psf(psf2(2, 9, 16));
  EXPECT_EQ(f.width, 9u);
  EXPECT_EQ(f.height, 16u);
  EXPECT_EQ(f.bytes_per_row, 2u);
  EXPECT_EQ(f.glyphs[1].size(), 32u);
}

TEST(Psf, RejectsDamagedFiles) {
  struct Case {
    const char* what;
    Bytes data;
  };
  Bytes psf1_cut = psf1();
  psf1_cut.resize(psf1_cut.size() - 1);
  Bytes psf2_cut_glyphs = psf2(3, 8, 8);
  psf2_cut_glyphs.resize(32 + 20);
  Bytes psf2_cut_table = psf2(3, 8, 8);
  psf2_cut_table.pop_back();
  Bytes psf2_bad_size = psf2(3, 8, 8);
  psf2_bad_size[20] = 9;  // glyph size that is not width x height
  const Case cases[] = {
      {"empty", {}},
      {"not a font", {'h', 'e', 'l', 'l', 'o'}},
      {"PSF1 table cut short", psf1_cut},
      {"PSF2 glyphs cut short", psf2_cut_glyphs},
      {"PSF2 table cut short", psf2_cut_table},
      {"PSF2 glyph size wrong", psf2_bad_size},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(fontgen::parse_psf(c.data), std::runtime_error) << c.what;
  }
}

// A console font with a glyph of its own for every PC character, marked in the bottom row
// so that it differs from all of ours, and the two spaces blank.
fontgen::PsfFont full_console_font() {
  fontgen::PsfFont f;
  f.width = 8;
  f.height = 8;
  f.bytes_per_row = 1;
  for (unsigned code = 1; code < 256; ++code) {
    Bytes rows(8, 0);
    if (code != 32 && code != 255) {
      rows[0] = static_cast<std::uint8_t>(code);
      rows[7] = 0xFF;
    }
    f.glyph_of[pc::cp437_to_unicode(static_cast<std::uint8_t>(code))] = f.glyphs.size();
    f.glyphs.push_back(rows);
  }
  return f;
}

std::string build_error(const fontgen::PsfFont& f) {
  try {
    fontgen::build_font(f);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(built)";
}

TEST(BuildFont, TakesOurGlyphsFirstAndTheConsoleFontsForTheRest) {
  const fontgen::BuiltFont b = fontgen::build_font(full_console_font());
  EXPECT_EQ(b.glyphs[0], pc::Glyph8x8{});
  EXPECT_EQ(b.origin[0], fontgen::Origin::kBlank);
  EXPECT_EQ(b.glyphs['A'], (pc::Glyph8x8{'A', 0, 0, 0, 0, 0, 0, 0xFF}));
  EXPECT_EQ(b.origin['A'], fontgen::Origin::kConsoleFont);
  for (unsigned code : {16u, 158u, 205u, 224u}) {  // ►, ₧, ═, α
    EXPECT_EQ(b.origin[code], fontgen::Origin::kOwn) << code;
    EXPECT_NE(b.glyphs[code][7], 0xFF) << code;
  }
}

TEST(BuildFont, RefusesFontsThatWouldDrawTheSetWrong) {
  struct Case {
    const char* what;
    void (*spoil)(fontgen::PsfFont&);
    const char* message;  // part of the error
  };
  const Case cases[] = {
      {"a character missing", [](fontgen::PsfFont& f) { f.glyph_of.erase(U'A'); },
       "no glyph for code 65 (U+0041 A)"},
      {"a character drawn blank",
       [](fontgen::PsfFont& f) { f.glyphs[f.glyph_of.at(U'A')] = Bytes(8, 0); },
       "code 65 (U+0041 A) is blank"},
      {"the space drawn", [](fontgen::PsfFont& f) { f.glyphs[f.glyph_of.at(U' ')][3] = 1; },
       "code 32 (U+0020  ) is not blank"},
      {"one glyph for two characters",
       [](fontgen::PsfFont& f) { f.glyph_of[U'B'] = f.glyph_of.at(U'A'); },
       "code 66 (U+0042 B) looks the same as code 65 (U+0041 A)"},
      {"not 8x8", [](fontgen::PsfFont& f) { f.height = 16; }, "not 8x8"},
  };
  for (const Case& c : cases) {
    fontgen::PsfFont f = full_console_font();
    c.spoil(f);
    EXPECT_NE(build_error(f).find(c.message), std::string::npos)
        << c.what << ": " << build_error(f);
  }
}

}  // namespace
