#pragma once

#include <cstdint>

namespace pc {

// Ends the program with `status`; nothing after the call runs.
[[noreturn]] void exit(int status);

// The pseudo-random generator: srand restarts the sequence from a 16-bit seed, rand gives the
// next value, 0..32767.
void srand(std::uint16_t seed);
int rand();

// `value` as text in base `radix` (2..36), zero-terminated, into `string`; a minus sign only in
// base 10. `string` needs room for 17 characters at most. Returns `string`.
char* itoa(int value, char* string, int radix);

}  // namespace pc
