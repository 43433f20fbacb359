#pragma once

#include <cstdint>

namespace vellmora {

// Waits for Try again (T, or a click on its label) or Exit (X, or a click on its label),
// highlighting a label while the pointer rests on it. Gives 1 for Try again, 0 for Exit.
std::int16_t choicebar(std::int16_t& button);

}  // namespace vellmora
