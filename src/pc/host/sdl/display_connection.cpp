// Kept apart: the X11 headers define names (KeyPress, Status...) that clash with ours.
#include "pc/host/sdl/display_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace pc::sdl {

DisplayConnection display_connection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    return {ConnectionNumber(info.info.x11.display), info.info.x11.display};
#else
  (void)window;
#endif
  return {};
}

bool display_events_queued(const DisplayConnection& connection) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (connection.display != nullptr)
    return XEventsQueued(static_cast<Display*>(connection.display), QueuedAlready) > 0;
#else
  (void)connection;
#endif
  return false;
}

}  // namespace pc::sdl
