#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc {

namespace {
constexpr int kMouseInterrupt = 0x33;
constexpr std::uint16_t kReadMouse = 3;
constexpr std::uint16_t kCarryFlag = 0x0001;
}  // namespace

int int86(int intno, REGS* inregs, REGS* outregs) {
  Machine& m = machine();
  // The CPU's registers: loaded from the input block, and everything else as it was.
  WORDREGS cpu = inregs->x;
  cpu.cflag = 0;
  cpu.flags = 0x0202;  // interrupts enabled, the bit that is always set

  if (intno == kMouseInterrupt) {
    if (cpu.ax == kReadMouse) {
      // A read is a poll: when nothing new has arrived, let the host sleep a little.
      m.poll();
      if (m.input.arrivals() == m.mouse_seen) m.idle();
      m.mouse_seen = m.input.arrivals();
    } else {
      m.trace("mouse %u", unsigned(cpu.ax));
    }
    if (m.host().has_mouse()) m.mouse.call(cpu, m.input.mouse(), m.host());
  }

  outregs->x.ax = cpu.ax;
  outregs->x.bx = cpu.bx;
  outregs->x.cx = cpu.cx;
  outregs->x.dx = cpu.dx;
  outregs->x.si = cpu.si;
  outregs->x.di = cpu.di;
  outregs->x.cflag = cpu.flags & kCarryFlag;
  outregs->x.flags = cpu.flags;
  return cpu.ax;
}

}  // namespace pc
