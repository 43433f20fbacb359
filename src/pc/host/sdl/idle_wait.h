#pragma once

#include <functional>

#include "pc/host/sdl/clock.h"
#include "pc/host/sdl/events.h"
#include "pc/host/sdl/window.h"

namespace pc {
class Terminal;
}

namespace pc::sdl {

// The desktop host's sleeps. A sleep ends at its time or as soon as input may have come: on the
// window's event source, or on the terminal when there is no window. The terminal is asked for
// only then (`terminal` makes it when first needed).
class IdleWait {
 public:
  IdleWait(const Clock& clock, Window& window, Events& events, std::function<Terminal&()> terminal);

  // Until `deadline_ms`, to the fraction of a millisecond, or earlier for input.
  void sleep_until(double deadline_ms);
  // A poll's pause, about `ms` long, with the window open: no exact end, so no spin.
  void pause(double ms);

 private:
  void sleep_plainly_until(double deadline_ms);
  bool wait_for_desktop(int ms);

  const Clock& clock_;
  Window& window_;
  Events& events_;
  const std::function<Terminal&()> terminal_;
};

}  // namespace pc::sdl
