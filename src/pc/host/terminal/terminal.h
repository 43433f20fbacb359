#pragma once

#include <string_view>
#include <vector>

#include "pc/devices/keyboard.h"

namespace pc {

// The terminal the program was started from, standing in for the PC's text console.
//
// Console text (the cprintf channel) is code page 437, written at the console cursor in one of
// the 16 console colours; a "\n" in it moves one row down in the same column (scrolling at the
// bottom), and text wraps to the next row as soon as it reaches the right edge. Standard output
// (the printf channel) is unbuffered and shares the cursor when it is the same terminal.
// Terminal modes and colours are restored on every way out, signals included, and while the
// program is stopped (Ctrl+Z): continued in the foreground it sets its modes again.
// With no terminal at all, console text goes to standard error and no key can arrive.
class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool present() const;

  void clear();
  void write_console(int colour, std::string_view cp437_text);
  void write_stdout(std::string_view text);

  // Keys typed so far, as PC keystrokes; never blocks. The terminal reads raw (no echo, no line
  // editing) from the first call on, until restore().
  void read_keys(std::vector<Keystroke>& keys);
  // Waits until a key can be read or the timeout passes. False on timeout or with no terminal;
  // while the terminal is not ours to read (continued in the background), false after a short
  // sleep, however long the timeout.
  bool wait_for_key(double timeout_ms);

  // Puts modes and colours back as they were; safe to call more than once.
  void restore();

  // One line on standard error (the newline is added), begun on a row of its own when standard
  // error is this terminal and the console left its cursor within a row.
  void write_stderr_line(std::string_view text);

 private:
  struct State;
  State* state_;
};

}  // namespace pc
