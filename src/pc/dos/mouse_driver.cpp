/*
 * Answers mouse calls by the function number in ax, with results written back into the caller's
 * registers.
 */
#include "pc/dos/mouse_driver.h"

#include "pc/dos/dos.h"
#include "pc/host/host.h"

namespace pc {

namespace {
constexpr std::uint16_t kDriverInstalled = 0xffff;
constexpr std::uint16_t kButtonCount = 3;
}  // namespace

// Visibility is compared before and after, so a step from -1 to -2 does not reach the host.
void MouseDriver::set_counter(int counter, Host& host) {
  bool was_visible = visible();
  counter_ = counter;
  if (visible() != was_visible) host.set_pointer_visible(visible());
}

bool MouseDriver::call(WORDREGS& r, const MouseState& mouse, Host& host) {
  switch (r.ax) {
    case 0:
      set_counter(-1, host);
      r.ax = kDriverInstalled;
      r.bx = kButtonCount;
      return true;
    case 1:
      // Hides nest: two from 0 leave -2, and two shows are then needed before the pointer appears.
      if (counter_ < 0) set_counter(counter_ + 1, host);
      return true;
    case 2:
      // Bounded, so that no run of hides can wrap the counter round.
      if (counter_ > -32767) set_counter(counter_ - 1, host);
      return true;
    case 3:
      r.bx = std::uint16_t(mouse.buttons & 7u);
      r.cx = std::uint16_t(mouse.x);
      r.dx = std::uint16_t(mouse.y);
      return true;
    default:
      return false;
  }
}

}  // namespace pc
