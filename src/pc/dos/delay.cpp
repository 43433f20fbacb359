#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc {

void delay(unsigned milliseconds) {
  Machine& m = machine();
  unsigned ms = milliseconds & 0xffff;  // an unsigned int of the PC
  m.trace("delay %u", ms);
  m.wait_until(m.host().now_ms() + ms);
}

}  // namespace pc
