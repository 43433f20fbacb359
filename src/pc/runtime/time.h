#pragma once

#include <cstdint>

namespace pc {

// The calendar time in seconds, returned and also stored into *timer when it is not null.
std::int32_t time(std::int32_t* timer);

}  // namespace pc
