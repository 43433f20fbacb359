#pragma once

#include <cstdint>

namespace vellmora {

// The four calls of the mouse driver that the program uses, each one INT 33h request.
std::int16_t initmouse();
std::int16_t showmouseptr();
std::int16_t hidemouseptr();
std::int16_t getmousepos(std::int16_t* button, std::int16_t* x, std::int16_t* y);

}  // namespace vellmora
