#pragma once

#include <cstdint>

namespace pc {

// The C run-time's random numbers: a linear congruential generator on 32 bits,
// x' = x * 1103515245 + 12345, handing out bits 16..30 of the new state (the classic choice
// for a 15-bit rand). Seeded with 1 until srand says otherwise.
class RandomGenerator {
 public:
  void seed(std::uint16_t seed) { state_ = seed; }
  int next() {
    state_ = state_ * 1103515245u + 12345u;
    return int((state_ >> 16) & 0x7fff);
  }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace pc
