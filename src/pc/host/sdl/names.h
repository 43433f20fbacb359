#pragma once

namespace pc::sdl {

// The window's title, and the name the desktop and the sound server know the program by.
inline constexpr const char* kTitle = "Vellmora I";

}  // namespace pc::sdl
