#pragma once

#include <cstdint>
#include <string_view>

#include "pc/graphics/framebuffer.h"
#include "pc/host/input.h"

namespace pc {

// The display adapter a host offers to the graphics library's autodetection.
enum class Adapter { none, ega, vga };

// Everything of the PC that touches the outside world. The device-independent machine (graphics
// state, keyboard buffer, mouse driver, speaker) lives in pc::Machine and talks only to this.
class Host {
 public:
  virtual ~Host() = default;

  // --- display ---
  virtual Adapter adapter() = 0;
  // Opens the display for `screen` (already sized for the mode) and keeps a reference to it.
  // False when no window or memory can be had.
  virtual bool open_display(Framebuffer& screen) = 0;
  virtual void close_display() = 0;
  // Shows the screen if it changed, at most once per display refresh. Called on every poll/wait.
  virtual void present() = 0;
  virtual void set_pointer_visible(bool visible) = 0;

  // --- input ---
  virtual bool has_mouse() = 0;
  // Hands over whatever input has arrived; never blocks. May end the program (window closed).
  virtual void pump(Input& input) = 0;
  // False when no key can ever arrive (no window and no terminal): key waits return at once.
  virtual bool keys_possible() { return true; }

  // --- time ---
  // Monotonic milliseconds.
  virtual double now_ms() = 0;
  // What one keyboard or mouse poll costs (the virtual host charges 0.01 ms).
  virtual void poll_tick() {}
  // Sleeps until `deadline_ms` or until input arrives (handed over into `input`), presenting
  // frames that fall due meanwhile. Every wait of the program goes through here.
  virtual void wait_until(double deadline_ms, Input& input) = 0;
  // The pause of a poll that found nothing: sleeps for about `max_ms` (exactness does not
  // matter here, cheapness does) or until input arrives. A host may pause longer once no
  // input has come for a while, as long as input arriving still ends the pause at once.
  virtual void idle(double max_ms, Input& input) { wait_until(now_ms() + max_ms, input); }
  // Calendar time in seconds.
  virtual std::int64_t calendar_time() = 0;

  // --- speaker ---
  virtual void start_tone(int hz) = 0;
  virtual void stop_tone() = 0;

  // --- text console (cprintf channel) and standard output (printf channel) ---
  virtual void console_clear() = 0;
  virtual void console_write(int colour, std::string_view text) = 0;
  virtual void stdout_write(std::string_view text) = 0;

  // --- trace of the PC's events, kept by the virtual host ---
  virtual bool tracing() { return false; }
  virtual void trace(std::string_view /*event*/) {}
};

}  // namespace pc
