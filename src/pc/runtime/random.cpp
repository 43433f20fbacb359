#include "pc/machine.h"
#include "pc/runtime/stdlib.h"

namespace pc {

// The generator is the machine's (see RandomGenerator).
void srand(std::uint16_t seed) {
  machine().random.seed(seed);
}

int rand() {
  return machine().random.next();
}

}  // namespace pc
