/*
 * Measures the text first, then formats it into a string of that size.
 */
#include "pc/runtime/format.h"

#include <cstdio>

namespace pc {

std::string vformat(const char* format, va_list args) {
  va_list again;
  // The measuring pass uses up args, so the second needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (length > 0) {
    text.resize(std::size_t(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(std::size_t(length));
  }
  va_end(again);
  return text;
}

}  // namespace pc
