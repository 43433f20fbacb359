#pragma once

struct SDL_Window;

namespace pc::sdl {

// The window system connection behind a window, to sleep on until input arrives.
struct DisplayConnection {
  int fd = -1;              // -1 where there is none to be had (then SDL's own wait serves)
  void* display = nullptr;  // the X11 Display
};

DisplayConnection display_connection(SDL_Window* window);

// True when events have already been read from the connection into the window system
// library's own queue (drawing waits for the server's replies, and takes in events meanwhile):
// they are news that sleeping on the connection would not see.
bool display_events_queued(const DisplayConnection& connection);

}  // namespace pc::sdl
