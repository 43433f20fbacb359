#include "input/mouse.h"

#include "pc/dos/dos.h"

using namespace pc;

namespace vellmora {

// The register blocks of every mouse call. Only ax of i is ever written, so bx..di stay 0: a
// missing driver leaves them so, and a read then gives no button at (0, 0).
REGS i, o;

std::int16_t initmouse() {
  i.x.ax = 0;
  int86(0x33, &i, &o);
  return std::int16_t(o.x.ax);
}

std::int16_t showmouseptr() {
  i.x.ax = 1;
  int86(0x33, &i, &o);
  return 0;
}

std::int16_t hidemouseptr() {
  i.x.ax = 2;
  int86(0x33, &i, &o);
  return 0;
}

std::int16_t getmousepos(std::int16_t* button, std::int16_t* x, std::int16_t* y) {
  i.x.ax = 3;
  int86(0x33, &i, &o);
  *button = std::int16_t(o.x.bx);
  *x = std::int16_t(o.x.cx);
  *y = std::int16_t(o.x.dx);
  return 0;
}

}  // namespace vellmora
