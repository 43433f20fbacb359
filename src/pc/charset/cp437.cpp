#include "pc/charset/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace pc {
namespace {

// Codes 0..31 show graphic symbols on the PC screen, not control functions.
// clang-format off
constexpr std::array<char32_t, 32> kLow = {
    U'\u0000', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
// clang-format on

constexpr char32_t kHouse = U'\u2302';  // code 127

// clang-format off
constexpr std::array<char32_t, 128> kHigh = {
    // 128
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 144
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 160
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 176
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 192
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 208
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 224
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 240
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

constexpr char32_t to_unicode(std::uint8_t code) {
  if (code < 32) return kLow[code];
  if (code < 127) return code;
  if (code == 127) return kHouse;
  return kHigh[code - 128u];
}

struct Entry {
  char32_t c;
  std::uint8_t code;
};

// Other code points text commonly uses for the same shapes: the pointers as the
// geometric-shapes block draws them, and the Greek letters the PC set stands in for.
constexpr std::array<Entry, 5> kAliases = {{
    {U'\u25B6', 16},   // ▶
    {U'\u25C0', 17},   // ◀
    {U'\u03B2', 225},  // β, drawn as ß
    {U'\u03BC', 230},  // μ, the micro sign's letter
    {U'\u2126', 234},  // Ω ohm sign
}};

// Everything outside printable ASCII, sorted by code point for a binary search.
constexpr auto kReverse = [] {
  std::array<Entry, 31 + 1 + 128 + kAliases.size()> table{};
  std::size_t n = 0;
  for (unsigned code = 1; code < 256; ++code) {
    if (code >= 32 && code < 127) continue;
    const auto c8 = static_cast<std::uint8_t>(code);
    table[n++] = {to_unicode(c8), c8};
  }
  for (const Entry& e : kAliases) table[n++] = e;
  std::sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.c < b.c; });
  return table;
}();

static_assert(std::adjacent_find(kReverse.begin(), kReverse.end(),
                                 [](const Entry& a, const Entry& b) { return a.c == b.c; }) ==
                  kReverse.end(),
              "each character has one code");

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) {
  return to_unicode(code);
}

int unicode_to_cp437(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), c,
                                   [](const Entry& e, char32_t v) { return e.c < v; });
  if (it == kReverse.end() || it->c != c) return -1;
  return it->code;
}

}  // namespace pc
