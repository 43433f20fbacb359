#pragma once

#include <memory>

struct SDL_Window;

namespace pc::sdl {

class WaylandWatch;

// The window system connection behind a window, to sleep on until input arrives.
struct DisplayConnection {
  enum class Kind { none, x11, wayland };
  Kind kind = Kind::none;   // none where there is no connection to be had (then SDL's wait serves)
  int fd = -1;              // the connection's socket, -1 with none
  void* display = nullptr;  // the X11 Display, or the wl_display
  // On Wayland, what the connection must be watched for (see display_connection.cpp). Drop the
  // connection (assign {}) before SDL's video subsystem closes it.
  std::shared_ptr<WaylandWatch> watch;
};

// Also watches an X11 connection for its loss (watch_x_connection).
DisplayConnection display_connection(SDL_Window* window);

// From now on, a connection to an X server that breaks (the server ended, or dropped us) ends
// the program at once with status 1, after one line on standard error that says which display
// was lost, rather than Xlib's own words. For every X display of the process; once is enough.
void watch_x_connection();

// True when events have already been read from the connection into the window system
// library's own queue (drawing waits for the server's replies, and takes in events meanwhile):
// they are news that sleeping on the connection would not see.
bool display_events_queued(const DisplayConnection& connection);

// Sends the requests the window system library still holds: on Wayland they wait in the
// client until flushed, and the compositor's answers to them would never come to wake a sleep.
void display_flush(const DisplayConnection& connection);

// On Wayland the window's frame (title bar, borders) is drawn by the program itself, through
// libdecor, on surfaces of its own that show only with the window's next frame. True, once,
// when the frame has been drawn anew since last asked (the window gained or lost the focus)
// and the window must show a frame for it to be seen; without that, a window that waits shows
// the frame it had before, or none.
bool display_wants_frame(const DisplayConnection& connection);

// True once the connection has been lost (the compositor ended or dropped us); said once on
// standard error, where SDL only reports a quit.
bool display_lost(const DisplayConnection& connection);

}  // namespace pc::sdl
