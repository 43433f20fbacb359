// Finds the reveals in a recording of the program's sound (raw 32-bit floats in the machine's
// byte order, one channel) and prints them as a table, timed by the recording's own samples:
// each reveal's low and high tone (pitch, length) and the silence between them.
//
//   reveal_analysis [--rate N] [--reveals COUNT] [--tones HZ:MS,HZ:MS] [--max-gap-ms MS]
//                   [--hz-tolerance F] [--ms-tolerance MS] [--mark NAME:SAMPLE ...] CAPTURE
//
// With --reveals and --tones, every reveal must be of those two tones, within F of each pitch
// (0.005 by default) and MS of each length (1 by default), with at most --max-gap-ms between
// them (0.2 by default). A mark is a moment of the recording, given as its sample, placed after
// the reveal it follows.
//
// Exit status: 0 the reveals are the ones expected (or nothing was expected and all sound was
// reveals), 1 they are not, 2 the input could not be read.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reveals.h"
#include "support/raw_samples.h"

namespace {

struct Expected {
  double hz, ms;
};

struct Mark {
  std::string name;
  double sample;
};

struct Options {
  double rate = 48000.0;
  std::optional<std::size_t> reveals;
  std::vector<Expected> tones;
  double max_gap_ms = 0.2;
  double hz_tolerance = 0.005;
  double ms_tolerance = 1.0;
  std::vector<Mark> marks;
  std::string capture;
};

bool parse_number(std::string_view text, double& value) {
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return !copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(value);
}

bool parse_tone(std::string_view text, Expected& tone) {
  const std::size_t colon = text.find(':');
  return colon != std::string_view::npos && parse_number(text.substr(0, colon), tone.hz) &&
         parse_number(text.substr(colon + 1), tone.ms);
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    double number = 0.0;
    if (arg == "--rate" && has_value) {
      if (!parse_number(argv[++i], o.rate) || o.rate <= 0.0) return false;
    } else if (arg == "--reveals" && has_value) {
      if (!parse_number(argv[++i], number) || number < 0.0) return false;
      o.reveals = std::size_t(number);
    } else if (arg == "--tones" && has_value) {
      const std::string_view list = argv[++i];
      const std::size_t comma = list.find(',');
      Expected low{}, high{};
      if (comma == std::string_view::npos || !parse_tone(list.substr(0, comma), low) ||
          !parse_tone(list.substr(comma + 1), high)) {
        return false;
      }
      o.tones = {low, high};
    } else if (arg == "--max-gap-ms" && has_value) {
      if (!parse_number(argv[++i], o.max_gap_ms)) return false;
    } else if (arg == "--hz-tolerance" && has_value) {
      if (!parse_number(argv[++i], o.hz_tolerance)) return false;
    } else if (arg == "--ms-tolerance" && has_value) {
      if (!parse_number(argv[++i], o.ms_tolerance)) return false;
    } else if (arg == "--mark" && has_value) {
      const std::string_view mark = argv[++i];
      const std::size_t colon = mark.rfind(':');
      Mark m{};
      if (colon == std::string_view::npos || !parse_number(mark.substr(colon + 1), m.sample)) {
        return false;
      }
      m.name = mark.substr(0, colon);
      o.marks.push_back(m);
    } else if (o.capture.empty() && !arg.starts_with("--")) {
      o.capture = arg;
    } else {
      return false;
    }
  }
  return !o.capture.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: reveal_analysis [--rate N] [--reveals COUNT] [--tones HZ:MS,HZ:MS]"
                 " [--max-gap-ms MS] [--hz-tolerance F] [--ms-tolerance MS]"
                 " [--mark NAME:SAMPLE ...] CAPTURE\n");
    return 2;
  }
  std::vector<float> samples;
  if (!test::read_raw_samples(o.capture, samples)) {
    std::fprintf(stderr, "reveal_analysis: cannot read %s\n", o.capture.c_str());
    return 2;
  }
  const pulse_test::Heard heard = pulse_test::listen(samples, o.rate);
  const double ms = o.rate / 1000.0;

  std::printf("recording: %.3f s (%zu samples at %.0f a second)\n", double(samples.size()) / o.rate,
              samples.size(), o.rate);
  std::printf("reveal  starts at   low Hz  low ms  gap ms    high Hz  high ms\n");
  for (std::size_t k = 0; k < heard.reveals.size(); ++k) {
    const pulse_test::Reveal& r = heard.reveals[k];
    std::printf("%6zu  %7.3f s  %7.2f  %6.2f  %6.3f  %9.2f  %7.2f\n", k + 1, r.low.start / o.rate,
                r.low.hz, (r.low.stop - r.low.start) / ms, r.gap() / ms, r.high.hz,
                (r.high.stop - r.high.start) / ms);
  }
  for (const Mark& m : o.marks) {
    std::size_t after = 0;
    while (after < heard.reveals.size() && heard.reveals[after].high.stop <= m.sample) ++after;
    if (after == 0) {
      std::printf("mark %s: %.3f s into the recording, before any reveal\n", m.name.c_str(),
                  m.sample / o.rate);
    } else {
      std::printf("mark %s: %.3f s into the recording, %.3f s after reveal %zu ended\n",
                  m.name.c_str(), m.sample / o.rate,
                  (m.sample - heard.reveals[after - 1].high.stop) / o.rate, after);
    }
  }

  bool failed = false;
  for (const std::string& p : heard.problems) {
    std::printf("FAIL: %s\n", p.c_str());
    failed = true;
  }
  if (o.reveals && heard.reveals.size() != *o.reveals) {
    std::printf("FAIL: %zu reveals, not %zu\n", heard.reveals.size(), *o.reveals);
    failed = true;
  }
  if (!o.tones.empty()) {
    for (std::size_t k = 0; k < heard.reveals.size(); ++k) {
      const pulse_test::Reveal& r = heard.reveals[k];
      const pulse_test::Tone* tones[] = {&r.low, &r.high};
      const char* names[] = {"low", "high"};
      for (int t = 0; t < 2; ++t) {
        const Expected& e = o.tones[std::size_t(t)];
        const double length = (tones[t]->stop - tones[t]->start) / ms;
        if (std::fabs(tones[t]->hz - e.hz) > o.hz_tolerance * e.hz) {
          std::printf("FAIL: reveal %zu: the %s tone is at %.2f Hz, not %g\n", k + 1, names[t],
                      tones[t]->hz, e.hz);
          failed = true;
        }
        if (std::fabs(length - e.ms) > o.ms_tolerance) {
          std::printf("FAIL: reveal %zu: the %s tone lasts %.2f ms, not %g\n", k + 1, names[t],
                      length, e.ms);
          failed = true;
        }
      }
      if (r.gap() / ms > o.max_gap_ms) {
        std::printf("FAIL: reveal %zu: %.3f ms between its tones, more than %g\n", k + 1,
                    r.gap() / ms, o.max_gap_ms);
        failed = true;
      }
    }
  }
  return failed ? 1 : 0;
}
