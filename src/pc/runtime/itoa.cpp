/*
 * Produces the digits last first, then copies them out in reverse.
 */
#include "pc/runtime/stdlib.h"

namespace pc {

char* itoa(int value, char* string, int radix) {
  if (radix < 2 || radix > 36) {
    string[0] = '\0';
    return string;
  }
  // The PC's int is 16 bits wide.
  int v = std::int16_t(value);
  // In base 10, 65535 wraps to -1 and prints so; in base 16 it prints as ffff.
  bool negative = v < 0 && radix == 10;
  unsigned u = negative ? unsigned(-v) : unsigned(std::uint16_t(v));
  char digits[17];
  int n = 0;
  do {
    unsigned d = u % unsigned(radix);
    digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
    u /= unsigned(radix);
  } while (u != 0);
  char* out = string;
  if (negative) *out++ = '-';
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
  return string;
}

}  // namespace pc
