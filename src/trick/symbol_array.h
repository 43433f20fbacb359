#pragma once

#include <cstdint>

namespace vellmora {

// Gives each chart number 0..99 its symbol in `a`: the same answer symbol to 9, 18, ..., 81,
// pseudo-random ones to the rest. The first try fills all of `a`; later tries only 8..85.
void symbolarray(std::int16_t a[100], std::int16_t try_);

}  // namespace vellmora
