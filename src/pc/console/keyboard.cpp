#include "pc/console/conio.h"
#include "pc/machine.h"

namespace pc {

int kbhit() {
  Machine& m = machine();
  if (m.pending_scan >= 0) return 1;
  m.poll();
  if (m.input.keys.empty()) m.idle();
  return m.input.keys.empty() ? 0 : 1;
}

int getch() {
  Machine& m = machine();
  int code;
  if (m.pending_scan >= 0) {
    code = m.pending_scan;
    m.pending_scan = -1;
  } else {
    m.poll();
    while (m.input.keys.empty()) {
      // No window and no terminal: nobody can ever press a key, so do not wait for one.
      if (!m.host().keys_possible()) return 0;
      m.wait_for_input(m.host().now_ms() + 1000.0);
    }
    Keystroke k = m.input.keys.pop();
    code = k.code;
    if (k.code == 0) m.pending_scan = k.scan;
  }
  m.trace("getch %d", code);
  return code;
}

}  // namespace pc
