#include "pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "pc/exit.h"

namespace pc {

namespace {
// Deadlines are sums of doubles, the virtual clock counts whole microseconds.
constexpr double kSlackMs = 1e-6;

// How late a sleep may end and a tone change after it still be placed where the sleep was to
// end: less than the hosts' sound outputs lag behind the program (the desktop's two buffers,
// some 20 ms; the page's 50 ms), so the place is still ahead of what they are playing.
constexpr double kLateWakeMs = 15.0;

constexpr double kNever = -std::numeric_limits<double>::infinity();
}  // namespace

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

void Machine::attach(Host& host) {
  host_ = &host;
  input = {};
  input.set_shortest_press(host.shortest_press_ms());
  graphics = {};
  console = {};
  random = {};
  mouse = {};
  mouse_seen = 0;
  frames_ = {};
  tone_ms_ = kNever;
  waited_since_tone_ = true;
  slept_to_ms_ = kNever;
  presses_seen_ = 0;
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
  waited_since_tone_ = true;
  input.update(host_->now_ms());
  // A tone follows a key or a click: a speaker resting after a silence gets up for it now,
  // while the program is still on its way to the tone.
  if (input.presses() != presses_seen_) {
    presses_seen_ = input.presses();
    host_->wake_speaker();
  }
  if (input.quit_requested()) throw ProgramExit{input.quit_status()};
}

double Machine::wake_by(double deadline_ms) {
  double wake = deadline_ms;
  if (host_->frame_pending()) wake = std::min(wake, frames_.next_ms());
  if (const std::optional<double> hold = input.hold_ends_ms()) wake = std::min(wake, *hold);
  return wake;
}

void Machine::poll() {
  slept_to_ms_ = kNever;
  host_->poll_tick();
  present();
  pump();
}

void Machine::idle() {
  const double now = host_->now_ms();
  const double pause = input.pause_ms(now, 1.0, host_->quiet_pause_ms());
  present();
  slept_to_ms_ = kNever;  // a pause keeps no time of its own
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
  const std::uint64_t arrived = input.arrivals();
  present();
  for (double now = host_->now_ms(); now < deadline_ms - kSlackMs; now = host_->now_ms()) {
    const double wake = wake_by(deadline_ms);
    host_->sleep_until(wake);
    // Got to its end (perhaps late: the process not run at once), or cut short by input.
    slept_to_ms_ = wake > now && host_->now_ms() >= wake ? wake : kNever;
    pump();
    if (end_on_input && input.arrivals() != arrived) return;
    present();
  }
}

// Time passes for the speaker as on the PC the program was written for: in its waits and
// polls, not in its drawing. Changes with neither between them sound at the same moment, so
// that a stop, some drawing and a start are a change of pitch, with no silence between. And a
// wait lasts what it said: a change right after a sleep that ended late is placed at the
// sleep's end, which the host's sound output, behind the program, still has ahead of it.
double Machine::tone_moment() {
  if (waited_since_tone_) {
    const double now = host_->now_ms();
    const double at = now - slept_to_ms_ <= kLateWakeMs ? slept_to_ms_ : now;
    tone_ms_ = std::max(tone_ms_, at);
    waited_since_tone_ = false;
  }
  return tone_ms_;
}

void Machine::start_tone(int hz) {
  host_->start_tone(hz, tone_moment());
}

void Machine::stop_tone() {
  host_->stop_tone(tone_moment());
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
