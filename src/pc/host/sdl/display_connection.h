#pragma once

struct SDL_Window;

namespace pc::sdl {

// The file descriptor of the window system connection behind `window`, to sleep on until
// input arrives; -1 where there is none to be had (then SDL's own wait serves).
int display_connection(SDL_Window* window);

// True when events have already been read from that connection into the window system
// library's own queue (drawing waits for the server's replies, and takes in events meanwhile):
// they are news that sleeping on the connection would not see.
bool display_events_queued(SDL_Window* window);

}  // namespace pc::sdl
