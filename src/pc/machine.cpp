/*
 * Drives the host on behalf of the program's polls and waits. Each of them shows a frame if one is
 * due and pumps input, and a pump may end the program by throwing ProgramExit. Sleeps are cut
 * short by wake_by, so that frames and button releases are not late.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cstdio>

#include "pc/exit.h"

namespace pc {

namespace {
// Deadlines are sums of doubles, the virtual clock counts whole microseconds.
constexpr double kSlackMs = 1e-6;
}  // namespace

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

void Machine::attach(Host& host) {
  host_ = &host;
  // The port is reset before its shortest press is set, or the reset would wipe the setting.
  input = {};
  input.set_shortest_press(host.shortest_press_ms());
  graphics = {};
  console = {};
  random = {};
  mouse = {};
  mouse_seen = 0;
  frames_ = {};
}

void Machine::detach() {
  host_ = nullptr;
}

bool Machine::open_display(Framebuffer& screen) {
  if (!host_->open_display(screen)) return false;
  input.set_screen(screen.width(), screen.height());
  return true;
}

void Machine::close_display() {
  host_->close_display();
  input.set_screen(640, 480);
}

void Machine::present() {
  if (!host_->frame_pending()) return;
  const double now = host_->now_ms();
  // A frame that is not due stays pending, and wake_by ends the next sleep in time for it.
  if (!frames_.due(now)) return;
  host_->show_frame();
  // Asked each time: the window may have moved to a display of another refresh.
  frames_.shown(now, host_->frame_interval_ms());
}

void Machine::pump() {
  host_->pump(input);
  // Runs after the host's input, so a hold that ran out during a sleep is released even if nothing
  // new came.
  input.update(host_->now_ms());
  if (input.quit_requested()) throw ProgramExit{input.quit_status()};
}

double Machine::wake_by(double deadline_ms) {
  double wake = deadline_ms;
  if (host_->frame_pending()) wake = std::min(wake, frames_.next_ms());
  if (const std::optional<double> hold = input.hold_ends_ms()) wake = std::min(wake, *hold);
  return wake;
}

void Machine::poll() {
  host_->poll_tick();
  present();
  pump();
}

void Machine::idle() {
  const double now = host_->now_ms();
  const double pause = input.pause_ms(now, 1.0, host_->quiet_pause_ms());
  present();
  // At 100 ms with a frame due at 100.4, a pause of 1 ms shrinks to 0.4; an overdue frame gives 0,
  // not a negative pause.
  host_->pause(std::max(0.0, wake_by(now + pause) - now));
  pump();
}

void Machine::wait_until(double deadline_ms) {
  wait(deadline_ms, false);
}

void Machine::wait_for_input(double deadline_ms) {
  wait(deadline_ms, true);
}

void Machine::wait(double deadline_ms, bool end_on_input) {
  // Taken before the first sleep, so only input arriving during this wait can end it.
  const std::uint64_t arrived = input.arrivals();
  present();
  // Without the slack, a deadline a rounding error above the clock's microsecond could keep the
  // loop going with no time passing.
  while (host_->now_ms() < deadline_ms - kSlackMs) {
    host_->sleep_until(wake_by(deadline_ms));
    pump();
    if (end_on_input && input.arrivals() != arrived) return;
    present();
  }
}

void Machine::trace(const char* format, ...) {
  if (!host_->tracing()) return;
  char line[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut off.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  host_->trace(line);
}

}  // namespace pc
