// How exactly the program's waits keep time on the desktop host: pc::delay of the lengths the
// program uses, and the About screen's whole countdown, on the real clock with the window open
// (run under a display; bench/run.py starts Xvfb). A plain std::this_thread::sleep_for of the
// same lengths is the baseline: what the system's own sleep gives.
//
//   clock_accuracy [REPEATS_SHORT REPEATS_LONG COUNTDOWNS]   (default 100 10 2)
//
// Prints lines `WHAT MS N MEDIAN_MS WORST_MS`: the median of N measured lengths, and the one
// farthest from MS.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "about/info.h"
#include "input/mouse.h"
#include "pc/boot.h"
#include "pc/dos/dos.h"
#include "pc/graphics/graphics.h"
#include "pc/host/sdl/sdl_host.h"

namespace {

using Clock = std::chrono::steady_clock;

int repeats_short = 100, repeats_long = 10, countdowns = 2;
bool no_display = false;

template <typename F>
void measure(const char* what, double ms, int n, F&& wait) {
  std::vector<double> took;
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    wait();
    took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::vector<double> sorted = took;
  std::sort(sorted.begin(), sorted.end());
  const double worst = *std::max_element(took.begin(), took.end(), [ms](double a, double b) {
    return std::fabs(a - ms) < std::fabs(b - ms);
  });
  std::printf("%s %g %d %.3f %.3f\n", what, ms, n, sorted[sorted.size() / 2], worst);
  std::fflush(stdout);
}

void program() {
  pc::registerfarbgidriver(pc::EGAVGA_driver_far);
  pc::registerfarbgifont(pc::triplex_font_far);
  pc::registerfarbgifont(pc::sansserif_font_far);
  std::int16_t gd = 0, gm = 0;
  pc::initgraph(&gd, &gm, "");
  if (pc::graphresult() != 0) {
    std::fputs("clock_accuracy: no display\n", stderr);
    no_display = true;
    return;
  }
  vellmora::initmouse();

  for (unsigned ms : {30u, 900u, 1000u}) {
    const int n = ms < 100 ? repeats_short : repeats_long;
    measure("sleep_for", ms, n,
            [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    measure("delay", ms, n, [ms] { pc::delay(ms); });
  }
  // The pointer is shown on entry to the About screen, as after the choice bar.
  vellmora::showmouseptr();
  measure("countdown", 9000, countdowns, [] { vellmora::info(); });
  pc::closegraph();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4) {
    repeats_short = std::max(1, std::atoi(argv[1]));
    repeats_long = std::max(1, std::atoi(argv[2]));
    countdowns = std::max(1, std::atoi(argv[3]));
  } else if (argc != 1) {
    std::fputs("usage: clock_accuracy [REPEATS_SHORT REPEATS_LONG COUNTDOWNS]\n", stderr);
    return 2;
  }
  pc::SdlHost host;
  const int status = pc::boot(host, program);
  return no_display ? 1 : status;
}
