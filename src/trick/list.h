#pragma once

#include <cstdint>

namespace vellmora {

// One whole try of the trick, from a fresh screen to the user's choice: 1 for another try,
// 0 for Exit.
std::int16_t list(std::int16_t try_);

}  // namespace vellmora
