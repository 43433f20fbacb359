// From a key to the tone it starts, as it reaches the sound server's sink: reads a recording of
// the sink's monitor and the logs bench/key_watch wrote while it grew, one log a key, and prints
// one line per key:
//
//   key_to_tone [--rate N] CAPTURE LOG...
//   -> LOG LATENCY_MS LOOK_MS SINCE_MS LENGTH_ERROR_MS
//
// LATENCY_MS  from the key's delivery to the window to the moment the first sample of the
//             reveal's low tone (where its sound begins to rise) reached the recording. A null
//             sink hands every block it takes from its streams to its monitor at once, so that
//             moment is when the sink took the tone's first sample, plus the monitor's way to
//             the file through parec: the same small constant for every key.
// LOOK_MS     how long the file went unlooked-at before that moment was seen: the latency is
//             at most this much too long.
// SINCE_MS    from the end of the reveal before (its high tone's fade-out) to the key, as the
//             recording's length at the key places it (within a block, some 10 ms); "-" when
//             there was none.
// LENGTH_ERROR_MS  what the latency would be off by if the key had been placed on the
//             recording's sample clock by the recording's length just before it, as the
//             sample clock then ran against CLOCK_MONOTONIC, instead of seeing the tone arrive:
//             the sink's blocks change with its streams, so the two clocks' offset moves.
//
// Exit status 1 when a key has no reveal after it, 2 when the input cannot be read.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "reveals.h"
#include "support/raw_samples.h"

namespace {

struct Growth {
  double seconds;
  double samples;
  double before;
};

struct KeyLog {
  double key = -1.0;
  std::vector<Growth> grown;
};

bool read_log(const char* path, KeyLog& log) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "key") {
      words >> log.key;
    } else if (what == "grew") {
      Growth g{};
      words >> g.seconds >> g.samples >> g.before;
      log.grown.push_back(g);
    }
  }
  return log.key >= 0.0 && !log.grown.empty();
}

// The largest offset of the recording's samples against the clock among the growths from
// `from` to `to` seconds: the one that came soonest after its samples were taken.
double freshest_offset(const KeyLog& log, double rate, double from, double to) {
  double best = -std::numeric_limits<double>::infinity();
  for (const Growth& g : log.grown) {
    if (g.seconds >= from && g.seconds <= to) best = std::max(best, g.samples - rate * g.seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  double rate = 48000.0;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--rate") == 0) {
    rate = std::atof(argv[2]);
    first = 3;
  }
  if (argc - first < 2 || rate <= 0.0) {
    std::fprintf(stderr, "usage: key_to_tone [--rate N] CAPTURE LOG...\n");
    return 2;
  }
  std::vector<float> samples;
  if (!test::read_raw_samples(argv[first], samples)) {
    std::fprintf(stderr, "key_to_tone: cannot read %s\n", argv[first]);
    return 2;
  }
  const pulse_test::Heard heard = pulse_test::listen(samples, rate);

  int status = 0;
  for (int i = first + 1; i < argc; ++i) {
    KeyLog log;
    if (!read_log(argv[i], log)) {
      std::fprintf(stderr, "key_to_tone: cannot read %s\n", argv[i]);
      return 2;
    }
    // What the file held when the key came: none of the key's sound can be in it yet.
    double at_key = 0.0;
    for (const Growth& g : log.grown) {
      if (g.seconds <= log.key) at_key = g.samples;
    }
    const pulse_test::Reveal* reveal = nullptr;
    const pulse_test::Reveal* before = nullptr;
    for (const pulse_test::Reveal& r : heard.reveals) {
      if (r.low.start >= at_key) {
        reveal = &r;
        break;
      }
      before = &r;
    }
    const Growth* arrival = nullptr;
    if (reveal != nullptr) {
      for (const Growth& g : log.grown) {
        if (g.seconds >= log.key && g.samples > reveal->low.start) {
          arrival = &g;
          break;
        }
      }
    }
    if (arrival == nullptr) {
      std::fprintf(stderr, "key_to_tone: %s: no reveal reached the recording after the key\n",
                   argv[i]);
      for (const std::string& p : heard.problems) std::fprintf(stderr, "  %s\n", p.c_str());
      status = 1;
      continue;
    }
    const double ahead = freshest_offset(log, rate, log.key - 0.3, log.key);
    const double during = freshest_offset(log, rate, arrival->seconds, arrival->seconds + 0.25);
    std::printf("%s %.3f %.3f ", argv[i], (arrival->seconds - log.key) * 1e3,
                (arrival->seconds - arrival->before) * 1e3);
    if (before != nullptr) {
      std::printf("%.1f ", (at_key - before->high.stop) / rate * 1e3);
    } else {
      std::printf("- ");
    }
    std::printf("%.3f\n", (during - ahead) / rate * 1e3);
  }
  return status;
}
