/*
 * Decodes console font files into PsfFont. parse_psf picks a parser by the leading magic bytes;
 * the parser reads its header, has read_glyphs copy the bitmaps, and then walks the Unicode table
 * behind them, which holds one list per glyph in glyph order. The table's place follows from the
 * glyph count and size, so read_glyphs must first prove that the bitmaps fit in the data.
 * Malformed input ends in a std::runtime_error, not in a partial font.
 */
#include "psf.h"

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

namespace fontgen {
namespace {

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTab = 0x02;
constexpr std::uint8_t kPsf1ModeSeq = 0x04;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSeq = 0xFFFE;

constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasUnicodeTable = 0x01;
// Neither 0xFF nor 0xFE can occur in UTF-8, so parse_psf2 can test for these marks before it
// decodes a character.
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSeq = 0xFE;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

// Reads four bytes, lowest first, without a bounds check: the caller must know that at + 3 lies
// inside `d`. Bytes 20 00 00 00 give 32.
std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

void read_glyphs(std::span<const std::uint8_t> d, std::size_t offset, std::size_t count,
                 PsfFont& font) {
  const std::size_t size = font.bytes_per_row * font.height;
  // A PSF1 height byte of 0 ends here, before the division below.
  if (size == 0) fail("font has empty glyphs");
  // Dividing the bytes left, instead of multiplying count by size, keeps a huge count from
  // overflowing. An offset past the end counts as no bytes left. With 2052 bytes, offset 4 and
  // 8-byte glyphs, (2052 - 4) / 8 allows 256 glyphs.
  if (count > (d.size() - std::min(offset, d.size())) / size) fail("font file is truncated");
  font.glyphs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto first = d.begin() + static_cast<std::ptrdiff_t>(offset + i * size);
    font.glyphs.emplace_back(first, first + static_cast<std::ptrdiff_t>(size));
  }
}

void add_mapping(PsfFont& font, char32_t c, std::size_t glyph) {
  font.glyph_of.try_emplace(c, glyph);  // the first glyph listed for a character wins
}

PsfFont parse_psf1(std::span<const std::uint8_t> d) {
  if (d.size() < 4) fail("PSF1 header is truncated");
  const std::uint8_t mode = d[2];
  PsfFont font;
  font.width = 8;
  font.height = d[3];
  font.bytes_per_row = 1;
  const std::size_t count = (mode & kPsf1Mode512) ? 512 : 256;
  read_glyphs(d, 4, count, font);
  // Either flag means that a table follows. Without one glyph_of stays empty, and the font is
  // returned with bitmaps alone.
  if (!(mode & (kPsf1ModeHasTab | kPsf1ModeSeq))) return font;

  // 256 glyphs of height 8 put the table at 4 + 2048 = 2052.
  std::size_t at = 4 + count * font.height;
  for (std::size_t glyph = 0; glyph < count; ++glyph) {
    // Once a sequence starts, the rest of this glyph's list belongs to sequences, so the flag is
    // cleared only for the next glyph.
    bool in_sequence = false;
    for (;;) {
      if (at + 2 > d.size()) fail("PSF1 Unicode table is truncated");
      const auto u = static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
      at += 2;
      if (u == kPsf1Separator) break;
      if (u == kPsf1StartSeq) {
        in_sequence = true;
      } else if (!in_sequence) {
        add_mapping(font, u, glyph);
      }
    }
  }
  return font;
}

// One UTF-8 character at d[at]; advances `at`.
char32_t decode_utf8(std::span<const std::uint8_t> d, std::size_t& at) {
  // The caller makes sure that at < d.size(); the bytes after the lead are checked below. For E2
  // 96 92 the lead leaves c = 2 with two bytes to come, then c becomes 0x96 and finally 0x2592.
  const std::uint8_t lead = d[at++];
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07u;
  } else {
    fail("PSF2 Unicode table has a bad UTF-8 byte");
  }
  for (; extra > 0; --extra) {
    if (at >= d.size()) fail("PSF2 Unicode table is truncated");
    const std::uint8_t b = d[at++];
    if ((b & 0xC0) != 0x80) fail("PSF2 Unicode table has a bad UTF-8 byte");
    c = c << 6 | (b & 0x3Fu);
  }
  return c;
}

PsfFont parse_psf2(std::span<const std::uint8_t> d) {
  // Covers all the le32 reads below, the last of which ends at byte 31.
  if (d.size() < 32) fail("PSF2 header is truncated");
  const std::uint32_t header_size = le32(d, 8);
  const std::uint32_t flags = le32(d, 12);
  const std::uint32_t count = le32(d, 16);
  const std::uint32_t glyph_size = le32(d, 20);
  PsfFont font;
  font.height = le32(d, 24);
  font.width = le32(d, 28);
  // Rows are padded to whole bytes: width 12 gives (12 + 7) / 8 = 2, so at height 24 the header
  // must state a glyph size of 48.
  font.bytes_per_row = (font.width + 7) / 8;
  if (font.width == 0 || font.height == 0 || font.bytes_per_row * font.height != glyph_size) {
    fail("PSF2 glyph size does not match its width and height");
  }
  // Glyphs start where the header says it ends, not at a fixed 32, so a longer header is skipped.
  read_glyphs(d, header_size, count, font);
  if (!(flags & kPsf2HasUnicodeTable)) return font;

  // Widening count first makes the product a std::size_t, where two 32-bit factors could wrap.
  std::size_t at = header_size + std::size_t{count} * glyph_size;
  for (std::size_t glyph = 0; glyph < count; ++glyph) {
    bool in_sequence = false;
    for (;;) {
      if (at >= d.size()) fail("PSF2 Unicode table is truncated");
      if (d[at] == kPsf2Separator) {
        ++at;
        break;
      }
      if (d[at] == kPsf2StartSeq) {
        ++at;
        in_sequence = true;
        continue;
      }
      const char32_t c = decode_utf8(d, at);
      if (!in_sequence) add_mapping(font, c, glyph);
    }
  }
  return font;
}

}  // namespace

PsfFont parse_psf(std::span<const std::uint8_t> data) {
  // std::equal reads as many bytes as the magic has, so the length test must come first.
  if (data.size() >= 4 && std::equal(kPsf2Magic, kPsf2Magic + 4, data.begin())) {
    return parse_psf2(data);
  }
  if (data.size() >= 2 && std::equal(kPsf1Magic, kPsf1Magic + 2, data.begin())) {
    return parse_psf1(data);
  }
  fail("not a PSF font");
}

std::vector<std::uint8_t> read_gzip_file(const std::string& path) {
  // gzread passes a file that is not gzipped through as it is.
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) fail("cannot open " + path);
  std::vector<std::uint8_t> data;
  std::uint8_t buffer[16384];
  for (;;) {
    const int n = gzread(in, buffer, sizeof buffer);
    if (n < 0) {
      int code = 0;
      // The message is copied because zlib's string belongs to the stream, which gzclose frees.
      const std::string why = gzerror(in, &code);
      gzclose(in);
      fail("cannot read " + path + ": " + why);
    }
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
  }
  gzclose(in);
  return data;
}

}  // namespace fontgen
