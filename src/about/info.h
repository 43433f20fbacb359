#pragma once

#include <cstdint>

namespace vellmora {

// The About screen, with its closing countdown from 9 to 1, a second a step.
std::int16_t info();

}  // namespace vellmora
