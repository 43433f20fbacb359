// The desktop host's video subsystem: which desktop, and why none could be reached.
#include "pc/host/sdl/video.h"

#include <SDL.h>

#include <cstdlib>

#include "pc/host/sdl/display_connection.h"
#include "pc/host/sdl/glib_errors.h"

namespace pc::sdl {

namespace {

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Why no desktop could be reached, in words a user can act on; `sdl_error` is SDL's own reason.
std::string video_failure(const std::string& sdl_error) {
  const std::string reason = sdl_error.empty() ? "" : " (" + sdl_error + ")";
  if (env_set("SDL_VIDEODRIVER")) {
    return "SDL_VIDEODRIVER=\"" + std::string(std::getenv("SDL_VIDEODRIVER")) +
           "\" could not be started" + reason;
  }
  if (env_set("DISPLAY")) {
    return "the X display \"" + std::string(std::getenv("DISPLAY")) + "\" could not be opened" +
           reason;
  }
  if (env_set("WAYLAND_DISPLAY")) {
    return "the Wayland display \"" + std::string(std::getenv("WAYLAND_DISPLAY")) +
           "\" could not be opened" + reason;
  }
  return "DISPLAY is not set (no X11 or Wayland session)";
}

}  // namespace

bool Video::start() {
  if (up_) return true;
  if (!driver_.empty()) {
    up_ = SDL_VideoInit(driver_.c_str()) == 0;
  } else if (env_set("SDL_VIDEODRIVER")) {
    // The user chose; SDL reads the variable itself.
    up_ = SDL_VideoInit(nullptr) == 0;
  } else {
    // Only a desktop will do: left to itself SDL would fall back to drawing off the screen
    // and call that a success. Wayland is tried only where it could be running, so that its
    // client library does not complain on a plain text console.
    up_ = SDL_VideoInit("x11") == 0;
    if (!up_ && (env_set("WAYLAND_DISPLAY") || env_set("XDG_RUNTIME_DIR"))) {
      up_ = SDL_VideoInit("wayland") == 0;
    }
  }
  if (up_ && driver_.empty()) driver_ = SDL_GetCurrentVideoDriver();
  // From here on a lost X server is told in our words and ends the program (status 1).
  if (up_ && driver_ == "x11") watch_x_connection();
  // Wayland's window frame has brought GLib in by now (libdecor's plugin).
  if (up_) watch_glib_errors();
  if (!up_ && problem_.empty()) problem_ = video_failure(SDL_GetError());
  return up_;
}

void Video::stop() {
  if (!up_) return;
  SDL_VideoQuit();
  up_ = false;
}

Adapter Video::adapter() {
  if (!adapter_) adapter_ = start() ? Adapter::vga : Adapter::none;
  return *adapter_;
}

}  // namespace pc::sdl
