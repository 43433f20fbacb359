// Kept apart: the X11 headers define names (KeyPress, Status...) that clash with ours.
#include "pc/host/sdl/display_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <dlfcn.h>
#include <wayland-client-core.h>

#include <cstdio>
#include <cstring>
#include <type_traits>
#endif

namespace pc::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Called by Xlib, from inside whichever of its calls found the connection to an X server broken
// (the server ended, or dropped us); Xlib would end the process once it returns, after a line
// of its own that names no program. One line of ours says what happened instead, as for a lost
// Wayland display, and the program ends with the same status, 1. By exit, not _exit: what the
// program registered for its end runs (the terminal's modes, pc/host/terminal/exit_guard.cpp).
// The display is broken and held locked here: nothing may call Xlib on it.
int x_connection_broken(Display* display) {
  const int error = errno;
  // The end of the stream, as the kernel or xcb reports it (often with errno left at 0 or
  // EAGAIN): the server is gone or has closed our connection. Anything else is said as it is.
  const bool closed = error == 0 || error == EAGAIN || error == EPIPE || error == ECONNRESET;
  const char* name = DisplayString(display);
  std::fprintf(stderr, "vellmora: lost the X display \"%s\" (%s): the program ends\n",
               name != nullptr ? name : "",
               closed ? "the server closed the connection" : std::strerror(error));
  std::exit(1);
}

}  // namespace

// Xlib's handler is one for the process, for every display; setting it again changes nothing.
// Nothing else here sets it (SDL does not).
void watch_x_connection() {
  XSetIOErrorHandler(x_connection_broken);
}

#else

void watch_x_connection() {}

#endif

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

namespace {

// The few calls of libwayland-client needed here, taken from the copy SDL has loaded for its own
// connection (nothing is loaded here): the program links no Wayland library of its own, and
// starts where there is none.
struct WaylandCalls {
  decltype(&wl_display_get_fd) get_fd = nullptr;
  decltype(&wl_display_prepare_read) prepare_read = nullptr;
  decltype(&wl_display_cancel_read) cancel_read = nullptr;
  decltype(&wl_display_flush) flush = nullptr;
  decltype(&wl_display_get_error) get_error = nullptr;
};

// Null when they cannot be had: then there is no connection to sleep on.
const WaylandCalls* wayland() {
  static const WaylandCalls calls = [] {
    WaylandCalls c;
    void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return c;
    const auto take = [library](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
      return call != nullptr;
    };
    if (!(take(c.get_fd, "wl_display_get_fd") && take(c.prepare_read, "wl_display_prepare_read") &&
          take(c.cancel_read, "wl_display_cancel_read") && take(c.flush, "wl_display_flush") &&
          take(c.get_error, "wl_display_get_error")))
      c.get_fd = nullptr;
    return c;
  }();
  return calls.get_fd != nullptr ? &calls : nullptr;
}

}  // namespace

#endif

// Watches SDL's events for what the connection alone does not tell, for as long as the
// connection object lives, which is while the window does: it must be gone before SDL's video
// subsystem closes the connection.
//
// When the compositor goes away, SDL's next pump finds the connection broken and sends a quit,
// which ends the program as a close button would, but with a status of failure: one line says
// why, so that the window's going is not taken for the program's doing. And when the window gains
// or loses the focus, libdecor draws its frame anew (as active or not), which shows only with the
// window's next frame.
class WaylandWatch {
 public:
  explicit WaylandWatch(void* display) : display_(display) { SDL_AddEventWatch(seen, this); }
  ~WaylandWatch() { SDL_DelEventWatch(seen, this); }
  WaylandWatch(const WaylandWatch&) = delete;
  WaylandWatch& operator=(const WaylandWatch&) = delete;

  bool take_frame_wanted() { return frame_wanted_.exchange(false); }
  bool lost() const { return told_; }

 private:
  // Called by whichever thread pushes the event: the quit and the window's events come from
  // the pump, on the program's thread; the others (sound devices) are not looked at.
  static int seen(void* self, SDL_Event* event) {
    auto& watch = *static_cast<WaylandWatch*>(self);
    if (event->type == SDL_WINDOWEVENT && (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                                           event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)) {
      watch.frame_wanted_ = true;
    } else if (event->type == SDL_QUIT) {
      watch.tell_loss();
    }
    return 0;
  }

  void tell_loss() {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (told_) return;
    const int error = wayland()->get_error(static_cast<wl_display*>(display_));
    if (error == 0) return;
    told_ = true;
    std::fprintf(stderr, "vellmora: lost the Wayland display (%s): the program ends\n",
                 std::strerror(error));
#endif
  }

  void* const display_;
  bool told_ = false;
  std::atomic<bool> frame_wanted_ = false;
};

DisplayConnection display_connection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return {};
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    watch_x_connection();
    return {DisplayConnection::Kind::x11, ConnectionNumber(info.info.x11.display),
            info.info.x11.display, nullptr};
  }
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display != nullptr) {
    wl_display* display = info.info.wl.display;
    const int fd = wayland() != nullptr ? wayland()->get_fd(display) : -1;
    if (fd >= 0) {
      return {DisplayConnection::Kind::wayland, fd, display,
              std::make_shared<WaylandWatch>(display)};
    }
  }
#endif
  return {};
}

bool display_events_queued(const DisplayConnection& connection) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (connection.kind == DisplayConnection::Kind::x11)
    return XEventsQueued(static_cast<Display*>(connection.display), QueuedAlready) > 0;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (connection.kind == DisplayConnection::Kind::wayland) {
    // Only a reader that has announced itself may read the socket, and only while the queue is
    // empty: an announcement refused means events wait there, for SDL's pump to dispatch.
    // Taken back at once, as nothing is read here: SDL reads at its pump.
    auto* display = static_cast<wl_display*>(connection.display);
    if (wayland()->prepare_read(display) != 0) return true;
    wayland()->cancel_read(display);
  }
#endif
  (void)connection;
  return false;
}

void display_flush(const DisplayConnection& connection) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  // A connection that fails here shows as a hang-up on its socket, which ends the sleep.
  if (connection.kind == DisplayConnection::Kind::wayland)
    wayland()->flush(static_cast<wl_display*>(connection.display));
#else
  (void)connection;
#endif
}

bool display_lost(const DisplayConnection& connection) {
  return connection.watch != nullptr && connection.watch->lost();
}

bool display_wants_frame(const DisplayConnection& connection) {
  return connection.watch != nullptr && connection.watch->take_frame_wanted();
}

}  // namespace pc::sdl
