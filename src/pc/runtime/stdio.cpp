/*
 * Formats the whole text, hands it to the host in one write and returns its length.
 */
#include "pc/runtime/stdio.h"

#include "pc/machine.h"
#include "pc/runtime/format.h"

namespace pc {

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  machine().host().stdout_write(text);
  return int(text.size());
}

}  // namespace pc
