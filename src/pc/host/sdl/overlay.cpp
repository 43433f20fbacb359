/*
 * Makes the picture of a short message in three steps: UTF-8 becomes one byte per character, the
 * bytes are broken into lines, and the lines are drawn glyph by glyph into a pixel buffer.
 * Converting first lets the wrapping count bytes as columns and the drawing use each byte as a
 * font index.
 */
#include "pc/host/sdl/overlay.h"

#include <algorithm>

#include "pc/charset/cp437.h"
#include "pc/graphics/fonts/font8x8.h"

namespace pc::sdl {

namespace {

constexpr std::uint32_t kBox = 0xC0101010u;  // three quarters opaque, nearly black
constexpr std::uint32_t kInk = 0xFFFFFFFFu;

// The text in the PC's character set: each UTF-8 sequence one character, '?' where the set has
// none (or the sequence is broken), control characters as spaces.
std::string pc_characters(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = std::uint8_t(utf8[i++]);
    char32_t c = lead;
    // The number of continuation bytes to come; -1 marks a byte that cannot start a sequence.
    int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more > 0) c = lead & (0x3F >> more);
    // A byte that does not continue the sequence is left for the next round, so a broken sequence
    // costs one '?' and not the character after it. For C3 A9, 3 << 6 | 0x29 gives 0xE9.
    for (; more > 0 && i < utf8.size() && (std::uint8_t(utf8[i]) & 0xC0) == 0x80; --more)
      c = c << 6 | (std::uint8_t(utf8[i++]) & 0x3F);
    const int code = more != 0 ? -1 : c < 0x20 || c == 0x7F ? ' ' : unicode_to_cp437(c);
    out += code > 0 ? char(code) : '?';
  }
  return out;
}

}  // namespace

std::vector<std::string> message_lines(std::string_view utf8) {
  const std::string text = pc_characters(utf8);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.size();
    if (end - start > std::size_t(kMessageColumns)) {
      // The last space that leaves the line short enough, else a cut mid-word.
      end = start + std::size_t(kMessageColumns);
      // The search includes the character at end itself, so a word ending exactly at column 76
      // stays whole. Requiring space > start keeps a line from being empty and the loop from
      // stalling.
      const std::size_t space = text.rfind(' ', end);
      if (space != std::string::npos && space > start) end = space;
    }
    lines.push_back(text.substr(start, end - start));
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  return lines;
}

MessagePicture message_picture(std::string_view utf8) {
  const std::vector<std::string> lines = message_lines(utf8);
  std::size_t columns = 0;
  for (const std::string& line : lines) columns = std::max(columns, line.size());
  MessagePicture p;
  // Ten columns in two lines give 88 by 24 pixels; empty text gives just the padding, 8 by 8.
  p.width = int(columns) * 8 + 2 * kMessagePadding;
  p.height = int(lines.size()) * 8 + 2 * kMessagePadding;
  p.pixels.assign(std::size_t(p.width) * std::size_t(p.height), kBox);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    for (std::size_t col = 0; col < lines[row].size(); ++col) {
      // Characters from 0x80 up may be negative as char, hence the cast before indexing.
      const Glyph8x8& glyph = font8x8[std::uint8_t(lines[row][col])];
      for (int gy = 0; gy < 8; ++gy) {
        const int y = kMessagePadding + int(row) * 8 + gy;
        for (int gx = 0; gx < 8; ++gx) {
          // The top bit of a glyph row is its leftmost pixel.
          if ((glyph[std::size_t(gy)] & (0x80 >> gx)) == 0) continue;
          const int x = kMessagePadding + int(col) * 8 + gx;
          p.pixels[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] = kInk;
        }
      }
    }
  }
  return p;
}

}  // namespace pc::sdl
