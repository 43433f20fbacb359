#pragma once

#include <cstdint>
#include <string_view>

#include "pc/graphics/framebuffer.h"
#include "pc/input_port.h"

namespace pc {

// The display adapter a host offers to the graphics library's autodetection.
enum class Adapter { none, ega, vga };

// Everything of the PC that touches the outside world. The device-independent machine (graphics
// state, keyboard, mouse driver, the rules of input and waiting) lives in pc::Machine and talks
// only to this. A host reports raw events and answers what only it can: its clock, sleeping
// until a time or until input may have come, and showing a frame.
class Host {
 public:
  virtual ~Host() = default;

  // --- display ---
  virtual Adapter adapter() = 0;
  // Opens the display for `screen` (already sized for the mode) and keeps a reference to it.
  // False when no window or memory can be had.
  virtual bool open_display(Framebuffer& screen) = 0;
  virtual void close_display() = 0;
  // Whether there is a frame to show: the screen changed, or the window needs it again.
  virtual bool frame_pending() = 0;
  // Shows the screen now; the PC decides when (at most once per frame interval).
  virtual void show_frame() = 0;
  // The display's refresh: 0 shows every frame at once.
  virtual double frame_interval_ms() { return 0.0; }
  virtual void set_pointer_visible(bool visible) = 0;

  // --- input ---
  virtual bool has_mouse() = 0;
  // Reports whatever input has arrived (InputPort's key, pointer, buttons, quit); never blocks.
  virtual void pump(InputPort& input) = 0;
  // False when no key can ever arrive (no window and no terminal): key waits return at once.
  virtual bool keys_possible() { return true; }
  // How long a click's button is shown down at least: a host whose clicks may come as press
  // and release at once says so here.
  virtual double shortest_press_ms() { return 0.0; }

  // --- time ---
  // Monotonic milliseconds.
  virtual double now_ms() = 0;
  // What one keyboard or mouse poll costs (the virtual host charges 0.01 ms).
  virtual void poll_tick() {}
  // Sleeps until `deadline_ms`, or less when input may have arrived: the PC pumps and looks
  // again. Must not end much after the deadline.
  virtual void sleep_until(double deadline_ms) = 0;
  // The pause of a poll that found nothing, about `ms` long: exactness does not matter here,
  // cheapness does. Input arriving must end it at once.
  virtual void pause(double ms) { sleep_until(now_ms() + ms); }
  // How long a poll's pause may grow once no input has come for a while (0: it never grows).
  virtual double quiet_pause_ms() { return 0.0; }
  // Calendar time in seconds.
  virtual std::int64_t calendar_time() = 0;

  // --- speaker ---
  // The speaker sounds `hz` (stopped: silence) from `at_ms` on, on this host's clock. The PC
  // gives each change its moment (Machine::start_tone): at most a little behind now_ms(), and
  // never before the last change's.
  virtual void start_tone(int hz, double at_ms) = 0;
  virtual void stop_tone(double at_ms) = 0;
  // A change now, for the host's own ends.
  void start_tone(int hz) { start_tone(hz, now_ms()); }
  void stop_tone() { stop_tone(now_ms()); }
  // A key or a button press has come in: a tone is likely to follow, and a speaker resting
  // after a silence may get up for it now.
  virtual void wake_speaker() {}

  // --- text console (cprintf channel) and standard output (printf channel) ---
  virtual void console_clear() = 0;
  virtual void console_write(int colour, std::string_view text) = 0;
  virtual void stdout_write(std::string_view text) = 0;

  // --- trace of the PC's events, kept by the virtual host ---
  virtual bool tracing() { return false; }
  virtual void trace(std::string_view /*event*/) {}
};

}  // namespace pc
