#include "pc/console/conio.h"
#include "pc/machine.h"

namespace pc {

int kbhit() {
  Machine& m = machine();
  Keyboard& keyboard = m.input.keyboard();
  if (keyboard.pending()) return 1;
  m.poll();
  if (keyboard.empty()) m.idle();
  return keyboard.empty() ? 0 : 1;
}

int getch() {
  Machine& m = machine();
  Keyboard& keyboard = m.input.keyboard();
  if (!keyboard.pending()) {
    m.poll();
    while (keyboard.empty()) {
      // No window and no terminal: nobody can ever press a key, so do not wait for one.
      if (!m.host().keys_possible()) return 0;
      m.wait_for_input(m.host().now_ms() + 1000.0);
    }
  }
  const int code = keyboard.read();
  m.trace("getch %d", code);
  return code;
}

}  // namespace pc
