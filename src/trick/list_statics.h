#pragma once

#include <cstdint>

namespace vellmora {

// The static variables of list: zero at the start of the run, kept from one try to the next.
struct ListStatics {
  std::int16_t a[100];  // the symbol array
  std::int16_t click;
  std::int16_t x1, y1;  // pointer offset from the hit-test centre
  std::int16_t x2, y2;  // the hit-test centre
  std::int16_t button;  // the button word of the last mouse read
};

// Zeroes them, as loading the program did on the PC: a run after another one in the same process
// starts from them as the first run did, whatever try the other one ended in.
void clear_list_statics();

}  // namespace vellmora
