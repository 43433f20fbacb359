#include "pc/machine.h"

#include <cstdio>

namespace pc {

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

void Machine::attach(Host& host) {
  host_ = &host;
  input = {};
  graphics = {};
  text_color = 7;
  pending_scan = -1;
  random_state = 1;
  mouse = {};
  mouse_seen = 0;
}

void Machine::detach() {
  host_ = nullptr;
}

void Machine::poll() {
  host_->poll_tick();
  host_->present();
  host_->pump(input);
}

void Machine::idle() {
  host_->idle(1.0, input);
}

void Machine::wait_until(double deadline_ms) {
  host_->present();
  // A nanosecond of slack: deadlines are sums of doubles, the virtual clock counts whole us.
  while (host_->now_ms() < deadline_ms - 1e-6) host_->wait_until(deadline_ms, input);
}

void Machine::wait_for_input(double deadline_ms) {
  host_->present();
  host_->wait_until(deadline_ms, input);
}

void Machine::trace(const char* format, ...) {
  if (!host_->tracing()) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  host_->trace(line);
}

}  // namespace pc
