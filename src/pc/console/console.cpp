/*
 * Forwards the console calls to the attached host, while the colour set by textcolor stays in the
 * machine and goes along with each cprintf.
 */
#include "pc/console/conio.h"
#include "pc/machine.h"
#include "pc/runtime/format.h"

namespace pc {

void clrscr() {
  machine().host().console_clear();
}

void textcolor(int newcolor) {
  machine().console.set_colour(newcolor);
}

int cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  Machine& m = machine();
  m.host().console_write(m.console.colour(), text);
  return int(text.size());
}

}  // namespace pc
