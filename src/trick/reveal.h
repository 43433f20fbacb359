#pragma once

#include <cstdint>

namespace vellmora {

// The answer: beeps, the blue screen, the white ball with the answer symbol in giant type, the
// captions and the two labels.
void reveal(const std::int16_t a[100]);

}  // namespace vellmora
