#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/host/sdl/clock.h"
#include "pc/host/sdl/keymap.h"
#include "pc/host/sdl/window.h"
#include "pc/input_port.h"

union SDL_Event;

namespace pc {
class Terminal;
}

namespace pc::sdl {

// A click on the desktop, however short (a touchpad tap comes as press and release at once),
// is shown down at least this long.
inline constexpr double kShortestPressMs = 50.0;

// The desktop's events as the PC's raw input: keys, text, the mouse and the window's close
// button reported to the PC's input port as they come; what the desktop does to the window
// passed on to it; and the window's own keys, which the program never sees, handed to
// `host_key` (the host acts on them).
//
// On X11 the keys the PC's buffer cannot hold are dropped as Xlib reads them off the connection,
// before SDL sees them: SDL's handling of a key's release reads all that waits on the connection
// into Xlib's queue and looks through every event there, so that a flood of keys let through
// would cost the square of its length and be held in memory whole. Held to what the buffer can
// take, the queue stays short whatever comes. The window's own keys and the modifiers always
// get through.
class Events {
 public:
  using HostKey = std::function<void(KeyPress::Kind)>;
  Events(const Clock& clock, Window& window, HostKey host_key);
  ~Events();
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  // Reports what the window's events brought since the last pump. Never blocks.
  void pump(InputPort& input);
  // With no window, the keys typed on the terminal.
  void pump(Terminal& terminal, InputPort& input);

  // What an idle wait saw on the display connection: news, which the next pump asks the
  // desktop for, or nothing at all, so that there is none to ask for for a while.
  void news_came() { last_pump_ms_ = -1e9; }
  void quiet_seen(bool quiet) { display_quiet_ = quiet; }

 private:
  void handle(const SDL_Event& event, InputPort& input);

  const Clock& clock_;
  Window& window_;
  const HostKey host_key_;
  std::uint16_t key_mod_ = 0;   // modifiers held, as of the last key event
  bool host_key_down_ = false;  // the last key pressed was the host's: what it typed is not text
  unsigned buttons_ = 0;        // as the desktop has them
  double last_pump_ms_ = -1e9;
  bool display_quiet_ = false;  // the last pause saw nothing on the display connection
  std::vector<Keystroke> typed_;
};

}  // namespace pc::sdl
