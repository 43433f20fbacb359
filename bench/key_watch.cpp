// Watches a recording grow and a key reach a window, on one clock, for bench/key_to_tone: the
// moment the X server delivers a key press to the window (this program listens for key presses
// on it beside the program that owns it, so it is told in the same instant), and every moment
// new samples reached the recording file, with how many it then held.
//
//   key_watch WINDOW CAPTURE LOG [BEFORE_S [AFTER_S [TIMEOUT_S]]]
//
// Watches the recording for BEFORE_S (default 0.3) seconds, then prints "ready" on standard
// output: the key may come. Goes on until AFTER_S (default 1.3) seconds after the key, then
// writes LOG: one line "key SECONDS", then "grew SECONDS SAMPLES BEFORE" for each time the file
// was seen larger than before, BEFORE the last look that still saw it smaller; SECONDS on
// CLOCK_MONOTONIC. The file is looked at every 0.25 ms, and at once when the key comes. Exit
// status 1 when no key came within TIMEOUT_S (default 10).

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double monotonic_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Growth {
  double seconds;
  long long samples;
  double before;  // the look before, that saw fewer
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: key_watch WINDOW CAPTURE LOG [BEFORE_S [AFTER_S [TIMEOUT_S]]]\n");
    return 2;
  }
  const Window window = Window(std::strtoul(argv[1], nullptr, 0));
  const char* capture = argv[2];
  const char* log_path = argv[3];
  const double before = argc > 4 ? std::atof(argv[4]) : 0.3;
  const double after = argc > 5 ? std::atof(argv[5]) : 1.3;
  const double timeout = argc > 6 ? std::atof(argv[6]) : 10.0;

  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "key_watch: cannot open the display\n");
    return 1;
  }
  // Any number of clients may listen for a window's key presses; each gets every one.
  XSelectInput(d, window, KeyPressMask);
  XSync(d, False);

  std::vector<Growth> grown;
  grown.reserve(1 << 16);
  long long last = -1;
  double looked = -1.0;
  const auto look = [&](double now) {
    struct stat s {};
    if (stat(capture, &s) != 0) return;
    const long long samples = (long long)(s.st_size) / 4;
    if (samples != last) {
      grown.push_back({now, samples, looked});
      last = samples;
    }
    looked = now;
  };

  const double start = monotonic_seconds();
  bool ready = false;
  double key = -1.0;
  pollfd x{ConnectionNumber(d), POLLIN, 0};
  const timespec pause{0, 250000};
  for (;;) {
    const double now = monotonic_seconds();
    look(now);
    if (!ready && now - start >= before) {
      std::printf("ready\n");
      std::fflush(stdout);
      ready = true;
    }
    if (key >= 0.0 && now - key >= after) break;
    if (key < 0.0 && now - start >= timeout) {
      std::fprintf(stderr, "key_watch: no key within %g s\n", timeout);
      return 1;
    }
    if (ppoll(&x, 1, &pause, nullptr) > 0 || XPending(d) > 0) {
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == KeyPress && key < 0.0) {
          key = monotonic_seconds();
          look(key);
        }
      }
    }
  }
  XCloseDisplay(d);

  FILE* log = std::fopen(log_path, "w");
  if (log == nullptr) {
    std::fprintf(stderr, "key_watch: cannot write %s\n", log_path);
    return 1;
  }
  std::fprintf(log, "key %.6f\n", key);
  for (const Growth& g : grown) {
    std::fprintf(log, "grew %.6f %lld %.6f\n", g.seconds, g.samples, g.before);
  }
  return std::fclose(log) == 0 ? 0 : 1;
}
