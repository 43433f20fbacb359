#include "pc/machine.h"
#include "pc/runtime/stdlib.h"

namespace pc {

// A linear congruential generator on 32 bits, x' = x * 1103515245 + 12345, handing out bits
// 16..30 of the new state: the classic choice for a 15-bit rand. Its state lives in the machine.
void srand(std::uint16_t seed) {
  machine().random_state = seed;
}

int rand() {
  std::uint32_t& x = machine().random_state;
  x = x * 1103515245u + 12345u;
  return int((x >> 16) & 0x7fff);
}

}  // namespace pc
