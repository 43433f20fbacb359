#pragma once

#include <cstdarg>
#include <cstdint>

#include "pc/dos/mouse_driver.h"
#include "pc/graphics/graphics_state.h"
#include "pc/host/host.h"
#include "pc/host/input.h"

namespace pc {

// The PC: all of its device state, in one object, and the host it runs on.
class Machine {
 public:
  void attach(Host& host);
  void detach();
  Host& host() { return *host_; }

  // One keyboard or mouse poll: charge its cost, show the screen if due, take in new input.
  void poll();
  // A poll that found nothing waits here, about a millisecond or until input arrives (longer
  // once nothing has come for a while: the host's choice, input still ends it at once).
  void idle();
  // Blocks until `deadline_ms` on the host clock; input arriving meanwhile is kept.
  void wait_until(double deadline_ms);
  // Blocks until `deadline_ms` or until input arrives, whichever comes first.
  void wait_for_input(double deadline_ms);

  // A line of the event trace, formatted only when the host keeps one.
  void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Input input;
  Graphics graphics;
  int text_color = 7;
  int pending_scan = -1;  // second half of a key without a character, for the next getch
  std::uint32_t random_state = 1;
  MouseDriver mouse;
  std::uint64_t mouse_seen = 0;  // input deliveries the last mouse read had seen

 private:
  Host* host_ = nullptr;
};

Machine& machine();

}  // namespace pc
