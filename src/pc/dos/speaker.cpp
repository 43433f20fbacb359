#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc {

void sound(unsigned frequency) {
  Machine& m = machine();
  m.trace("sound %u", frequency);
  m.start_tone(int(frequency & 0xffff));
}

void nosound() {
  Machine& m = machine();
  m.trace("nosound");
  m.stop_tone();
}

}  // namespace pc
