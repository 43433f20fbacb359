#pragma once

#include <cstdint>

namespace vellmora {

// The chart: the numbers 99 down to 0 in red, each followed by its symbol in blue, in seven
// columns in the upper right of the try screen.
void symbolchart(const std::int16_t a[100]);

}  // namespace vellmora
