#pragma once

struct SDL_Window;

namespace pc::sdl {

// The file descriptor of the window system connection behind `window`, to sleep on until
// input arrives; -1 where there is none to be had (then SDL's own wait serves).
int display_connection(SDL_Window* window);

}  // namespace pc::sdl
