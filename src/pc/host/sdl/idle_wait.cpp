// The desktop host's sleeps, on the display connection, the terminal, or the clock alone.
#include "pc/host/sdl/idle_wait.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "pc/host/sdl/display_connection.h"
#include "pc/host/terminal/terminal.h"

namespace pc::sdl {

namespace {

// How sleeps end precisely: the bulk of a sleep waits on the desktop, which wakes for input but
// counts whole milliseconds and may overrun by one; the last one or two milliseconds are one
// plain sleep (input arriving then is taken at the deadline) and a spin of a few microseconds
// at most.
constexpr double kCoarseMargin = 1.0;
constexpr double kSpin = 0.07;  // about what a short sleep overruns by

// Whether any key is down, as SDL last heard.
bool key_held() {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  return std::any_of(state, state + count, [](Uint8 down) { return down != 0; });
}

}  // namespace

IdleWait::IdleWait(const Clock& clock, Window& window, Events& events,
                   std::function<Terminal&()> terminal)
    : clock_(clock), window_(window), events_(events), terminal_(std::move(terminal)) {}

void IdleWait::sleep_plainly_until(double deadline_ms) {
  for (;;) {
    const double remaining = deadline_ms - clock_.now_ms();
    if (remaining <= 0.0) return;
    if (remaining > kSpin) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(remaining - kSpin));
    } else {
      std::this_thread::yield();
    }
  }
}

void IdleWait::sleep_until(double deadline_ms) {
  const double remaining = deadline_ms - clock_.now_ms();
  if (remaining <= 0.0) return;
  if (remaining < 2.0 * kCoarseMargin) {
    sleep_plainly_until(deadline_ms);
    return;
  }
  const double coarse = remaining - kCoarseMargin;
  if (window_.is_open()) {
    wait_for_desktop(std::max(1, int(coarse)));
  } else if (terminal_().present()) {
    terminal_().wait_for_key(coarse);
  } else {
    sleep_plainly_until(deadline_ms);
  }
}

// One blocking wait that input cuts short.
void IdleWait::pause(double ms) {
  events_.quiet_seen(!wait_for_desktop(std::max(0, int(std::ceil(ms)))));
}

// Sleeps on the display connection itself: any input wakes it, nothing spins, and when nothing
// came there is nothing to ask the desktop for. Events already taken in (by SDL, or by Xlib or
// libwayland while drawing) end it at once. SDL's own wait is used only where there is no
// connection to sleep on: on X11 it leaves a wake-up armed for the window after it returns,
// which SDL then sends to the window as it is destroyed, and a send that loses that race to the
// destruction is an X error that ends the program (seen closing the window mid-tone).
//
// On Wayland nothing but SDL reads the connection (it must announce each read to libwayland):
// this only waits for the socket to be readable, and SDL's pump reads it. The requests SDL left
// unsent go first, or the compositor's answers to them would never come. A held key's repeats
// are SDL's own there, made at its pumps, never on the connection: while a key is down SDL's
// wait serves, which wakes for them.
//
// A window frame drawn anew by libdecor (on Wayland) is news too: it is seen with the next frame.
bool IdleWait::wait_for_desktop(int ms) {
  const DisplayConnection& display = window_.connection();
  if (display_wants_frame(display)) {
    window_.needs_redraw();
    return true;
  }
  if (display.fd < 0 || (display.kind == DisplayConnection::Kind::wayland && key_held()))
    return SDL_WaitEventTimeout(nullptr, ms) != 0;
  display_flush(display);
  pollfd p{display.fd, POLLIN, 0};
  const bool news = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
                    display_events_queued(display) || ::poll(&p, 1, ms) > 0;
  if (news) events_.news_came();  // the pump that follows asks the desktop
  return news;
}

}  // namespace pc::sdl
