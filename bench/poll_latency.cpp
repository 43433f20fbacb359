// How fast input reaches a busy poll on the desktop host, and what the poll costs meanwhile.
// Run under a display (bench/run.py starts Xvfb): a second thread moves the pointer over the
// window through a connection of its own to the X server, at random moments, while the main
// thread polls the keyboard and the mouse the way the ball wait does. The input comes the way
// a user's does, through the server, after the polls have long settled into their pauses.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "pc/boot.h"
#include "pc/console/conio.h"
#include "pc/dos/dos.h"
#include "pc/graphics/graphics.h"
#include "pc/host/sdl/sdl_host.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::atomic<Clock::rep> moved_at{0};

double ms_since_move() {
  return double(Clock::now().time_since_epoch().count() - moved_at.load()) * 1e3 *
         Clock::period::num / Clock::period::den;
}

// Median, 95th percentile and worst of `v`, sorted in place.
void print_spread(const char* name, std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) v.push_back(-1.0);
  std::printf("%s %.3f %.3f %.3f %d\n", name, v[v.size() / 2], v[v.size() * 95 / 100], v.back(),
              int(v.size()));
}

// The program's window as the X server knows it.
Window program_window() {
  for (Uint32 id = 1; id < 16; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w == nullptr) continue;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11)
      return info.info.x11.window;
  }
  return 0;
}

// The pointer's position as the mouse driver reports it.
std::pair<int, int> read_mouse() {
  pc::REGS in{}, out{};
  in.x.ax = 3;
  pc::int86(0x33, &in, &out);
  return {out.x.cx, out.x.dx};
}

void program() {
  pc::registerfarbgidriver(pc::EGAVGA_driver_far);
  std::int16_t gd = 0, gm = 0;
  pc::initgraph(&gd, &gm, "");
  if (pc::graphresult() != 0) {
    std::fputs("poll_latency: no display\n", stderr);
    return;
  }

  // The floor: what a bare loop of 1 ms sleeps costs on this machine.
  double floor0 = cpu_seconds();
  auto f0 = Clock::now();
  while (Clock::now() - f0 < std::chrono::seconds(3)) ::poll(nullptr, 0, 1);
  double floor_cpu = (cpu_seconds() - floor0) / 3.0;

  // Idle: nothing arrives for three seconds.
  double cpu0 = cpu_seconds();
  auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(3)) {
    read_mouse();
    if (pc::kbhit()) pc::getch();
  }
  double idle_cpu = (cpu_seconds() - cpu0) / 3.0;

  // Latency: the pointer moved at random moments, between two places on the screen.
  const Window window = program_window();
  Display* display = XOpenDisplay(nullptr);
  if (window == 0 || display == nullptr) {
    std::fputs("poll_latency: no X11 window to move the pointer over\n", stderr);
    return;
  }
  constexpr int kSamples = 60;
  std::vector<double> latency_ms, round_trip_ms;
  // The baseline: the X server's round trip for the move itself (the request, and its reply).
  std::thread pusher([display, window, &round_trip_ms] {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> gap(300, 600);  // past the polls' settling
    for (int n = 0; n < kSamples; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
      const int at = n % 2 == 0 ? 200 : 100;
      moved_at = Clock::now().time_since_epoch().count();
      XWarpPointer(display, None, window, 0, 0, 0, 0, at, at);
      XSync(display, False);
      round_trip_ms.push_back(ms_since_move());
    }
  });
  std::pair<int, int> last = read_mouse();
  while (int(latency_ms.size()) < kSamples) {
    const std::pair<int, int> now = read_mouse();
    if (pc::kbhit()) pc::getch();
    if (now != last) {
      last = now;
      latency_ms.push_back(ms_since_move());
    }
  }
  pusher.join();
  XCloseDisplay(display);
  // `poll_cpu IDLE_% FLOOR_%`, then `latency` and `round_trip` as MEDIAN_MS P95_MS MAX_MS
  // COUNT, for bench/sections/poll.py.
  std::printf("poll_cpu %.3f %.3f\n", idle_cpu * 100.0, floor_cpu * 100.0);
  print_spread("latency", latency_ms);
  print_spread("round_trip", round_trip_ms);
  pc::closegraph();
}

}  // namespace

int main() {
  pc::SdlHost host;
  return pc::boot(host, program);
}
