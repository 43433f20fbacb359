#pragma once

#include <termios.h>

#include <atomic>
#include <string_view>

namespace pc::term {

// What must be put back on a terminal however the program ends. restore() is async-signal-safe
// and does each part once, so the destructor, exit and a signal may all call it.
struct Restorer {
  int fd = -1;
  termios saved{};                    // valid while `raw`
  std::atomic<bool> raw{false};       // the terminal is in our raw mode
  std::atomic<bool> coloured{false};  // we changed the foreground colour

  void restore();
};

// Restores `r` at exit() and on SIGHUP, SIGINT, SIGQUIT and SIGTERM until unguard(r). The signal
// handlers are installed while at least one Restorer is guarded; a signal then restores, and
// goes on to the handler that was there before, or ends the process by the signal as before.
void guard(Restorer& r);
void unguard(Restorer& r);

// write(2) of all of `bytes`, retried when interrupted; errors are dropped. Async-signal-safe.
void write_fully(int fd, std::string_view bytes);

}  // namespace pc::term
