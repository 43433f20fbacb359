#pragma once

#include <termios.h>

#include <atomic>
#include <string_view>

namespace pc::term {

// The terminal's modes and colour as the program changes them, and what puts them back however
// it ends or stops. Everything but enter_raw() is async-signal-safe, so that the destructor,
// exit and the signal handlers may all call it; each part is put back once.
//
// Modes are put back only while the program's process group has the terminal in the
// foreground: from a background group the change would stop the program (SIGTTOU), with nobody
// to continue it when it is being ended, and would overwrite the modes of whoever has the
// terminal.
struct Restorer {
  int fd = -1;
  termios saved{};                     // the modes to put back; valid while `raw` or `suspended`
  termios modes{};                     // ours; valid while `raw`
  std::atomic<bool> raw{false};        // the terminal is in our raw mode
  std::atomic<bool> suspended{false};  // our mode is taken off for a stop, to be set on continue
  std::atomic<bool> coloured{false};   // we changed the foreground colour
  std::atomic_flag resuming;           // a resume() is under way (SIGCONT, or a stop not made)

  // Raw mode for reading keys one by one, without echo; Ctrl+C and Ctrl+Z still signal. True
  // when the terminal is in it; false when it cannot be, or while the program is stopped or
  // continued in the background (until fg, which it sees when next called). From the program's
  // thread only.
  bool enter_raw();
  // Modes and colour as they were, for good.
  void restore();
  // As restore(), on a stop (Ctrl+Z): our mode is set again by resume().
  void suspend();
  // On continue: our mode again if it was suspended (with the modes the terminal has now as the
  // ones to put back: the user may have changed them meanwhile), or set again if it is ours
  // (the shell may have put its own back while we were stopped by a signal not ours to see).
  // Nothing while in the background: fg comes with a SIGCONT when we were stopped, and
  // enter_raw() looks again when we were running.
  void resume();
};

// Restores `r` at exit() and on SIGHUP, SIGINT, SIGQUIT and SIGTERM until unguard(r), and
// suspends and resumes it on SIGTSTP and SIGCONT. The signal handlers are installed while at
// least one Restorer is guarded; a signal then restores, and goes on to the handler that was
// there before, or does what the signal does by default (ends the process by the signal, stops
// it) as before.
void guard(Restorer& r);
void unguard(Restorer& r);

// write(2) of all of `bytes`, retried when interrupted; errors are dropped. Async-signal-safe.
void write_fully(int fd, std::string_view bytes);

}  // namespace pc::term
