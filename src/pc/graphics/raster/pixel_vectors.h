#pragma once

#include <cstdint>
#include <cstring>

// Sixteen pixels at a time, with the vector extension of GCC and clang: the compilers leave
// loops over bytes unvectorised at -O2, and the drawing's inner loops are loops over bytes.
namespace pc::raster {

using Pixels16 = std::uint8_t __attribute__((vector_size(16)));

inline Pixels16 load16(const std::uint8_t* p) {
  Pixels16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store16(std::uint8_t* p, Pixels16 v) {
  std::memcpy(p, &v, sizeof v);
}

inline Pixels16 spread16(std::uint8_t value) {
  return Pixels16{} + value;
}

// Whether any byte of v is not 0.
inline bool any16(Pixels16 v) {
  std::uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace pc::raster
