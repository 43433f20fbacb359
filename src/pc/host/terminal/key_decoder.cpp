#include "pc/host/terminal/key_decoder.h"

#include <cstdint>

#include "pc/charset/cp437.h"

namespace pc::term {
namespace {

constexpr std::uint8_t kEsc = 0x1b;

// PC scan codes of the keys that have no character.
enum Scan : std::uint8_t {
  kCtrl2 = 3,
  kShiftTab = 15,
  kF1 = 59,
  kF6 = 64,
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kInsert = 82,
  kDelete = 83,
  kF11 = 133,
  kF12 = 134,
};

constexpr Keystroke character(int code) {
  return {static_cast<std::uint8_t>(code), 0};
}
constexpr Keystroke extended(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}

std::optional<Keystroke> tilde_key(int n) {
  if (n >= 11 && n <= 15) return extended(kF1 + n - 11);
  if (n >= 17 && n <= 21) return extended(kF6 + n - 17);
  switch (n) {
    case 1:
    case 7:
      return extended(kHome);
    case 2:
      return extended(kInsert);
    case 3:
      return extended(kDelete);
    case 4:
    case 8:
      return extended(kEnd);
    case 5:
      return extended(kPgUp);
    case 6:
      return extended(kPgDn);
    case 23:
      return extended(kF11);
    case 24:
      return extended(kF12);
    default:
      return std::nullopt;
  }
}

// Keys that CSI and SS3 sequences name by their final letter. F1..F4 come as P..S with no
// parameter or 1 (plus modifiers); anything else ending in R is a cursor position report.
std::optional<Keystroke> letter_key(char final, int first_param, bool ss3) {
  switch (final) {
    case 'A':
      return extended(kUp);
    case 'B':
      return extended(kDown);
    case 'C':
      return extended(kRight);
    case 'D':
      return extended(kLeft);
    case 'H':
      return extended(kHome);
    case 'F':
      return extended(kEnd);
    case 'Z':
      return extended(kShiftTab);
    case 'M':  // keypad Enter in application mode; CSI M is a mouse report
      if (ss3) return character(13);
      return std::nullopt;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      if (first_param > 1) return std::nullopt;
      return extended(kF1 + (final - 'P'));
    default:
      return std::nullopt;
  }
}

constexpr DecodedKey incomplete{};
constexpr DecodedKey lone_esc{1, character(kEsc)};

// ESC [ ... or ESC O ...: parameter bytes, intermediate bytes, then one final byte.
DecodedKey escape_sequence(std::string_view b, bool more_may_follow) {
  const bool ss3 = b[1] == 'O';
  std::size_t i = 2;
  if (!ss3 && i < b.size() && b[i] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (i + 1 == b.size()) return more_may_follow ? incomplete : lone_esc;
    const char f = b[i + 1];
    if (f >= 'A' && f <= 'E') return {4, extended(kF1 + (f - 'A'))};
    return lone_esc;
  }
  int first_param = 0;
  bool in_first = true;
  bool private_marker = false;
  for (; i < b.size() && b[i] >= 0x30 && b[i] <= 0x3f; ++i) {
    const char c = b[i];
    if (c >= '0' && c <= '9') {
      if (in_first && first_param < 1000) first_param = first_param * 10 + (c - '0');
    } else if (c == ';') {
      in_first = false;
    } else {
      private_marker = true;  // "<", "=", ">", "?": reports, not keys
    }
  }
  while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2f) ++i;
  if (i == b.size()) return more_may_follow ? incomplete : lone_esc;
  const char final = b[i];
  if (final < 0x40 || final > 0x7e) return lone_esc;  // not a sequence after all
  DecodedKey d{i + 1, std::nullopt};
  if (private_marker) return d;
  d.key = final == '~' ? tilde_key(first_param) : letter_key(final, first_param, ss3);
  return d;
}

DecodedKey utf8_character(std::string_view b, bool more_may_follow) {
  const auto lead = static_cast<unsigned char>(b[0]);
  if (lead < 0xc2 || lead > 0xf4) return {1, std::nullopt};  // not a UTF-8 lead byte
  const std::size_t n = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  char32_t c = lead & (0x7fu >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if (i == b.size()) return more_may_follow ? incomplete : DecodedKey{i, std::nullopt};
    const auto next = static_cast<unsigned char>(b[i]);
    if ((next & 0xc0) != 0x80) return {i, std::nullopt};
    c = (c << 6) | (next & 0x3fu);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return {n, std::nullopt};
  const int code = unicode_to_cp437(c);
  if (code <= 0) return {n, std::nullopt};
  return {n, character(code)};
}

}  // namespace

DecodedKey decode_key(std::string_view bytes, bool more_may_follow) {
  const auto b = static_cast<unsigned char>(bytes[0]);
  switch (b) {
    case 0:  // Ctrl+Space, as Ctrl+2 on the PC
      return {1, extended(kCtrl2)};
    case '\n':
    case '\r':
      return {1, character(13)};
    case 0x7f:
    case '\b':
      return {1, character(8)};
    case kEsc:
      if (bytes.size() == 1) return more_may_follow ? incomplete : lone_esc;
      if (bytes[1] == '[' || bytes[1] == 'O') return escape_sequence(bytes, more_may_follow);
      return lone_esc;
    default:
      if (b < 0x80) return {1, character(b)};
      return utf8_character(bytes, more_may_follow);
  }
}

}  // namespace pc::term
