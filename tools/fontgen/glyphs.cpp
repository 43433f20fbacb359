/*
 * Builds the glyph table of font 0 from a parsed console font, code by code. build_font turns a
 * code into its PC character, asks own() and then from_console_font() for the rows, and checks
 * them before storing them with their origin. A lookup without a result is an empty optional
 * rather than an error, so that the second source gets its turn; build_font throws when both are
 * empty.
 */
#include "glyphs.h"

#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "own_glyphs.h"
#include "pc/charset/cp437.h"

namespace fontgen {
namespace {

constexpr pc::Glyph8x8 kBlank{};

std::optional<pc::Glyph8x8> own(char32_t c) {
  for (const OwnGlyph& g : own_glyphs()) {
    if (g.c == c) return g.rows;
  }
  return std::nullopt;
}

// The index is checked against the glyph list because PsfFont's fields are public and need not
// agree. bytes.at(row) would throw std::out_of_range on a glyph shorter than eight rows, so
// build_font checks the font's size before calling this.
std::optional<pc::Glyph8x8> from_console_font(const PsfFont& font, char32_t c) {
  const auto it = font.glyph_of.find(c);
  if (it == font.glyph_of.end() || it->second >= font.glyphs.size()) return std::nullopt;
  const auto& bytes = font.glyphs[it->second];
  pc::Glyph8x8 rows{};
  for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = bytes.at(row);
  return rows;
}

std::string describe(unsigned code) {
  const char32_t c = pc::cp437_to_unicode(static_cast<std::uint8_t>(code));
  char text[32];
  std::snprintf(text, sizeof text, "code %u (U+%04X ", code, static_cast<unsigned>(c));
  return text + to_utf8(c) + ")";
}

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

}  // namespace

BuiltFont build_font(const PsfFont& font) {
  if (font.width != 8 || font.height != 8 || font.bytes_per_row != 1) {
    fail("console font is " + std::to_string(font.width) + "x" + std::to_string(font.height) +
         ", not 8x8");
  }
  BuiltFont out;
  out.origin[0] = Origin::kBlank;
  // Maps rows already placed to the code that has them, so that a clash can name both codes.
  std::map<pc::Glyph8x8, unsigned> code_of;
  for (unsigned code = 1; code < 256; ++code) {
    const char32_t c = pc::cp437_to_unicode(static_cast<std::uint8_t>(code));
    std::optional<pc::Glyph8x8> rows = own(c);
    Origin origin = Origin::kOwn;
    if (!rows) {
      rows = from_console_font(font, c);
      origin = Origin::kConsoleFont;
    }
    if (!rows) fail("console font has no glyph for " + describe(code));

    // Only the space and the no-break space are blank in the PC set.
    const bool blank_wanted = code == 32 || code == 255;
    if ((*rows == kBlank) != blank_wanted) {
      fail("console font's glyph for " + describe(code) +
           (blank_wanted ? " is not blank" : " is blank"));
    }
    // Codes 32 and 255 are both blank and would be reported as a clash, so they stay out of the
    // map.
    if (!blank_wanted) {
      const auto [it, fresh] = code_of.try_emplace(*rows, code);
      if (!fresh) fail(describe(code) + " looks the same as " + describe(it->second));
    }
    out.glyphs[code] = *rows;
    out.origin[code] = origin;
  }
  return out;
}

std::string to_utf8(char32_t c) {
  std::string s;
  const auto v = static_cast<std::uint32_t>(c);
  const auto byte = [&s](std::uint32_t b) { s += static_cast<char>(b); };
  // For example U+00E9 takes the two-byte branch: 0xC0 | 3 gives C3, and 0x80 | 0x29 gives A9.
  if (v < 0x80) {
    byte(v);
  } else if (v < 0x800) {
    byte(0xC0 | v >> 6);
    byte(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    byte(0xE0 | v >> 12);
    byte(0x80 | (v >> 6 & 0x3F));
    byte(0x80 | (v & 0x3F));
  } else {
    byte(0xF0 | v >> 18);
    byte(0x80 | (v >> 12 & 0x3F));
    byte(0x80 | (v >> 6 & 0x3F));
    byte(0x80 | (v & 0x3F));
  }
  return s;
}

}  // namespace fontgen
