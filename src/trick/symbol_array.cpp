#include "trick/symbol_array.h"

#include "pc/runtime/stdlib.h"
#include "pc/runtime/time.h"

using namespace pc;

namespace vellmora {

namespace {

// A product of two 16-bit ints keeps its low 16 bits, as on the PC.
std::int16_t mul16(int p, int q) {
  return std::int16_t(std::int16_t(p) * std::int16_t(q));
}

}  // namespace

void symbolarray(std::int16_t a[100], std::int16_t try_) {
  std::uint8_t c;
  std::int32_t t;
  std::int16_t i;

  srand(std::uint16_t(time(&t)));
  c = std::uint8_t(rand() % 200);
  if (try_ == 1) {
    for (i = 0; i < 100; i++) a[i] = mul16(c, rand());
  } else {
    for (i = 8; i < 86; i++) a[i] = mul16(c, rand());
  }
  // Every two-digit number minus its digit sum lands on one of these.
  for (i = 9; i < 87; i++)
    if (i % 9 == 0) a[i] = mul16(c, 7);
}

}  // namespace vellmora
