#pragma once

#include <cstdarg>
#include <string>

namespace pc {

// printf-style formatting into a string of any length.
std::string vformat(const char* format, va_list args);

}  // namespace pc
