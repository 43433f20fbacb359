// The desktop host's clock and sleeps. A sleep ends at its time or as soon as input may have
// come: on the window's event queue, or on the terminal when there is no window.
#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

#include "pc/host/sdl/display_connection.h"
#include "pc/host/sdl/sdl_host.h"
#include "pc/host/terminal/terminal.h"

namespace pc {

namespace {

// How sleeps end precisely: the bulk of a sleep waits on the desktop, which wakes for input but
// counts whole milliseconds and may overrun by one; the last one or two milliseconds are one
// plain sleep (input arriving then is taken at the deadline) and a spin of a few microseconds
// at most.
constexpr double kCoarseMargin = 1.0;
constexpr double kSpin = 0.07;  // about what a short sleep overruns by

// A poll's pause once input has been quiet a while: the display connection wakes it at once
// for input, so this only sets how often a waiting program wakes the processor.
constexpr double kQuietPause = 100.0;

// Whether any key is down, as SDL last heard.
bool key_held() {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  return std::any_of(state, state + count, [](Uint8 down) { return down != 0; });
}

}  // namespace

double SdlHost::now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch_)
      .count();
}

std::int64_t SdlHost::calendar_time() {
  return std::int64_t(std::time(nullptr));
}

double SdlHost::quiet_pause_ms() {
  return kQuietPause;
}

void SdlHost::sleep_plainly_until(double deadline_ms) {
  for (;;) {
    const double remaining = deadline_ms - now_ms();
    if (remaining <= 0.0) return;
    if (remaining > kSpin) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(remaining - kSpin));
    } else {
      std::this_thread::yield();
    }
  }
}

void SdlHost::sleep_until(double deadline_ms) {
  show_first_frame();
  // A message on the screen goes at its time, with a frame of its own.
  deadline_ms = std::min(deadline_ms, message_ends_ms());
  const double remaining = deadline_ms - now_ms();
  if (remaining <= 0.0) return;
  if (remaining < 2.0 * kCoarseMargin) {
    sleep_plainly_until(deadline_ms);
    return;
  }
  const double coarse = remaining - kCoarseMargin;
  if (window_) {
    wait_for_desktop(std::max(1, int(coarse)));
  } else if (terminal().present()) {
    terminal().wait_for_key(coarse);
  } else {
    sleep_plainly_until(deadline_ms);
  }
}

// A poll's pause needs no exact end, so it is one blocking wait that input cuts short: no spin.
void SdlHost::pause(double ms) {
  if (!window_) {
    sleep_until(now_ms() + ms);
    return;
  }
  show_first_frame();
  open_speaker_when_shown();
  ms = std::min(ms, message_ends_ms() - now_ms());
  display_quiet_ = !wait_for_desktop(std::max(0, int(std::ceil(ms))));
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
bool SdlHost::wait_for_desktop(int ms) {
  if (sdl::display_wants_frame(display_)) {
    redraw_ = true;
    return true;
  }
  if (display_.fd < 0 || (display_.kind == sdl::DisplayConnection::Kind::wayland && key_held()))
    return SDL_WaitEventTimeout(nullptr, ms) != 0;
  sdl::display_flush(display_);
  pollfd p{display_.fd, POLLIN, 0};
  const bool news = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
                    sdl::display_events_queued(display_) || ::poll(&p, 1, ms) > 0;
  if (news) last_pump_ms_ = -1e9;  // the pump that follows asks the desktop
  return news;
}

}  // namespace pc
