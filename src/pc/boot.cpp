#include "pc/boot.h"

#include "pc/exit.h"
#include "pc/graphics/graphics.h"
#include "pc/machine.h"

namespace pc {

namespace {

// Leaves the host as the program found it, also when an exception passes.
struct Shutdown {
  Machine& m;
  ~Shutdown() {
    m.stop_tone();
    closegraph();
    m.detach();
  }
};

}  // namespace

int boot(Host& host, void (*program)()) {
  Machine& m = machine();
  m.attach(host);
  Shutdown shutdown{m};
  try {
    program();
  } catch (const ProgramExit& e) {
    return e.status;
  }
  return 0;
}

}  // namespace pc
