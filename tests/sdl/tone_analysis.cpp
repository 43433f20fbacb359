// Finds the tones in a recording of the desktop host's speaker output (raw 32-bit floats in the
// machine's byte order, one channel, as the host opens the device), prints each as
// "HZ DURATION_MS", and checks them against the tones expected.
//
//   tone_analysis record FIFO CAPTURE TIMES
//     Copies the sound written into FIFO to CAPTURE until the writer closes it, and notes in
//     TIMES when each piece arrived ("SECONDS TOTAL_BYTES" lines).
//   tone_analysis [--rate N] [--times TIMES] [--hz-tolerance F] [--ms-tolerance MS]
//                 CAPTURE [HZ:MS ...]
//     Pitches are measured at the rate the sound was made for (N, 48000 by default). Durations
//     are too, unless TIMES says when the samples were taken: SDL's file output paces itself by
//     sleeping, so its samples do not come at N a second, while the program's tones are timed by
//     the wall clock.
//
// Exit status: 0 the tones are the ones expected (or none were given), 1 they are not, 2 the
// input could not be read.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/raw_samples.h"

namespace {

struct Expected {
  double hz;
  double ms;
};

struct Options {
  double rate = 48000.0;
  double hz_tolerance = 0.01;
  double ms_tolerance = 5.0;
  std::string times;
  std::string capture;
  std::vector<Expected> expected;
};

// A stretch of sound, and the tones it is made of.
struct Tone {
  double hz;
  double start, end;  // in samples
};

struct Region {
  std::size_t onset, offset;  // first loud sample, one past the last
  double start, stop;         // where the fade-in began and the fade-out began
};

// When each sample was taken, in wall-clock seconds, from the moments the recording grew.
class Clock {
 public:
  explicit Clock(double rate) : rate_(rate) {}

  bool load(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    double seconds = 0.0, bytes = 0.0;
    while (in >> seconds >> bytes) {
      samples_.push_back(bytes / double(sizeof(float)));
      seconds_.push_back(seconds);
    }
    return samples_.size() >= 2;
  }

  bool known() const { return samples_.size() >= 2; }
  double recorded() const { return known() ? samples_.back() : 0.0; }

  // Samples per wall-clock second over the whole recording.
  double mean_rate() const {
    return (samples_.back() - samples_.front()) / (seconds_.back() - seconds_.front());
  }

  // Between two arrivals the samples are taken to have come evenly; outside, at the made rate.
  double seconds_at(double sample) const {
    if (!known()) return sample / rate_;
    const auto next = std::upper_bound(samples_.begin(), samples_.end(), sample);
    if (next == samples_.begin()) return seconds_.front() - (samples_.front() - sample) / rate_;
    if (next == samples_.end()) return seconds_.back() + (sample - samples_.back()) / rate_;
    const std::size_t i = std::size_t(next - samples_.begin());
    const double f = (sample - samples_[i - 1]) / (samples_[i] - samples_[i - 1]);
    return seconds_[i - 1] + f * (seconds_[i] - seconds_[i - 1]);
  }

 private:
  double rate_;
  std::vector<double> samples_, seconds_;
};

int record(const char* fifo, const char* capture, const char* times) {
  // Opening waits for the writer, so the clock starts with the sound.
  const int in = ::open(fifo, O_RDONLY);
  if (in < 0) {
    std::fprintf(stderr, "tone_analysis: cannot open %s: %s\n", fifo, std::strerror(errno));
    return 2;
  }
  std::FILE* out = std::fopen(capture, "wb");
  std::FILE* log = std::fopen(times, "w");
  if (out == nullptr || log == nullptr) {
    std::fprintf(stderr, "tone_analysis: cannot write %s or %s\n", capture, times);
    return 2;
  }
  const auto origin = std::chrono::steady_clock::now();
  std::vector<char> buffer(1 << 16);
  long long total = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::chrono::duration<double> at = std::chrono::steady_clock::now() - origin;
    total += n;
    std::fwrite(buffer.data(), 1, std::size_t(n), out);
    std::fprintf(log, "%.6f %lld\n", at.count(), total);
  }
  ::close(in);
  const bool written = std::fclose(out) == 0;
  return std::fclose(log) == 0 && written ? 0 : 2;
}

// The level of a tone once faded in: square waves spend nearly all their time there.
double steady_level(const std::vector<float>& s) {
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  std::vector<float> loud;
  for (float v : s) {
    if (std::fabs(v) > 0.05f * peak) loud.push_back(std::fabs(v));
  }
  if (loud.empty()) return 0.0;
  std::nth_element(loud.begin(), loud.begin() + std::ptrdiff_t(loud.size() / 2), loud.end());
  return loud[loud.size() / 2];
}

// Stretches of sound at at least half the steady level, so that their ends fall halfway through
// the fades; the dips at a wave's zero crossings are far shorter than `gap`.
std::vector<Region> find_regions(const std::vector<float>& s, double level, std::size_t gap,
                                 std::size_t reach) {
  std::vector<Region> regions;
  const float half = float(0.5 * level);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) < half) continue;
    if (!regions.empty() && i - regions.back().offset <= gap) {
      regions.back().offset = i + 1;
    } else {
      regions.push_back({i, i + 1, 0.0, 0.0});
    }
  }
  // The host fades in from its start and out from its stop, each over the same short time: a
  // tone starts where its fade-in does, and stopped as long before the fade-out's halfway point
  // as that is before the fade-out's end. Both ends are looked for within `reach` of the loud
  // part, and never beyond halfway to the next stretch.
  const float audible = float(0.01 * level);
  for (std::size_t k = 0; k < regions.size(); ++k) {
    Region& r = regions[k];
    const std::size_t before = k > 0 ? (r.onset - regions[k - 1].offset) / 2 : r.onset;
    const std::size_t after =
        k + 1 < regions.size() ? (regions[k + 1].onset - r.offset) / 2 : s.size() - r.offset;
    std::size_t first = r.onset;
    for (std::size_t i = r.onset - std::min({before, reach, r.onset}); i < r.onset; ++i) {
      if (std::fabs(s[i]) >= audible) {
        first = i;
        break;
      }
    }
    std::size_t end = r.offset;
    for (std::size_t i = r.offset + std::min(after, reach); i > r.offset; --i) {
      if (std::fabs(s[i - 1]) >= audible) {
        end = i;
        break;
      }
    }
    r.start = double(first);
    r.stop = double(r.offset) - double(end - r.offset);
  }
  return regions;
}

// Zero crossings, to a fraction of a sample.
std::vector<double> crossings(const std::vector<float>& s, const Region& r) {
  std::vector<double> at;
  for (std::size_t i = r.onset; i + 1 < r.offset; ++i) {
    const float a = s[i], b = s[i + 1];
    if ((a >= 0.0f) != (b >= 0.0f)) at.push_back(double(i) + double(a) / double(a - b));
  }
  return at;
}

// The pitch of a run of evenly spaced crossings, from the best straight line through them.
double pitch(const std::vector<double>& at, std::size_t first, std::size_t last, double rate) {
  const double n = double(last - first + 1);
  double mean_i = 0.0, mean_t = 0.0;
  for (std::size_t i = first; i <= last; ++i) {
    mean_i += double(i);
    mean_t += at[i];
  }
  mean_i /= n;
  mean_t /= n;
  double num = 0.0, den = 0.0;
  for (std::size_t i = first; i <= last; ++i) {
    num += (double(i) - mean_i) * (at[i] - mean_t);
    den += (double(i) - mean_i) * (double(i) - mean_i);
  }
  return rate / (2.0 * num / den);  // two crossings a cycle
}

struct Found {
  std::vector<Tone> tones;
  std::vector<std::string> problems;
};

Found analyse(const std::vector<float>& s, double rate) {
  Found found;
  const double level = steady_level(s);
  if (level == 0.0) return found;
  const double ms = rate / 1000.0;
  const std::vector<Region> regions =
      find_regions(s, level, std::size_t(0.5 * ms), std::size_t(2.0 * ms));

  for (const Region& r : regions) {
    const std::vector<double> at = crossings(s, r);
    // Runs of equal half periods; one changes pitch where the spacing changes.
    struct Run {
      std::size_t first, last;  // crossings
      double hz;
    };
    std::vector<Run> runs;
    std::size_t first = 0;
    double sum = 0.0;
    for (std::size_t i = 1; i <= at.size(); ++i) {
      const std::size_t count = i - 1 - first;  // intervals in the run so far
      const bool more = i < at.size();
      const double d = more ? at[i] - at[i - 1] : 0.0;
      if (more &&
          (count == 0 || std::fabs(d - sum / double(count)) <= 0.05 * sum / double(count))) {
        sum += d;
        continue;
      }
      // Two whole cycles at least: less is a crossing of the change from one pitch to the next.
      if (count >= 4) runs.push_back({first, i - 1, pitch(at, first, i - 1, rate)});
      first = i - 1;
      sum = more ? d : 0.0;
    }

    char text[160];
    auto unsteady = [&](double from, double to, double allowed) {
      if (to - from <= allowed + ms) return;
      std::snprintf(text, sizeof text, "%.2f ms of sound without a steady pitch at %.2f ms",
                    (to - from) / ms, from / ms);
      found.problems.push_back(text);
    };
    if (runs.empty()) {
      unsteady(r.start, r.stop, 0.0);
      continue;
    }
    // Each tone runs from the region's ends, or to where the next one took over. The host keeps
    // the wave's phase through a change of pitch, so the half cycle that spans the change is
    // part of each: that fixes where it happened, between the two tones' crossings.
    double start = r.start;
    unsteady(double(r.onset), at[runs.front().first], rate / (2.0 * runs.front().hz));
    for (std::size_t k = 0; k < runs.size(); ++k) {
      double end = r.stop;
      if (k + 1 < runs.size()) {
        const double a = at[runs[k].last], b = at[runs[k + 1].first];
        unsteady(a, b, rate / (2.0 * std::min(runs[k].hz, runs[k + 1].hz)));
        const double fa = 2.0 * runs[k].hz / rate, fb = 2.0 * runs[k + 1].hz / rate;
        end = fa == fb ? 0.5 * (a + b) : std::clamp((1.0 + a * fa - b * fb) / (fa - fb), a, b);
      }
      found.tones.push_back({runs[k].hz, start, end});
      start = end;
    }
    unsteady(at[runs.back().last], r.stop, rate / (2.0 * runs.back().hz));
  }

  // Between the tones (and their fades), silence.
  const std::size_t margin = std::size_t(2.0 * ms);
  std::size_t from = 0;
  auto quiet = [&](std::size_t to) {
    float peak = 0.0f;
    std::size_t where = from;
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
      if (std::fabs(s[i]) > peak) {
        peak = std::fabs(s[i]);
        where = i;
      }
    }
    if (peak > 0.01 * level) {
      char text[160];
      std::snprintf(text, sizeof text, "sound that is no tone at %.2f ms: %.3g (tones %.3g)",
                    double(where) / ms, double(peak), level);
      found.problems.push_back(text);
    }
  };
  for (const Region& r : regions) {
    quiet(r.onset > margin ? r.onset - margin : 0);
    from = r.offset + margin;
  }
  quiet(s.size());
  return found;
}

bool parse_number(std::string_view text, double& value) {
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return !copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(value);
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rate" && has_value) {
      if (!parse_number(argv[++i], o.rate) || o.rate <= 0.0) return false;
    } else if (arg == "--times" && has_value) {
      o.times = argv[++i];
    } else if (arg == "--hz-tolerance" && has_value) {
      if (!parse_number(argv[++i], o.hz_tolerance)) return false;
    } else if (arg == "--ms-tolerance" && has_value) {
      if (!parse_number(argv[++i], o.ms_tolerance)) return false;
    } else if (o.capture.empty() && !arg.starts_with("--")) {
      o.capture = arg;
    } else {
      const std::size_t colon = arg.find(':');
      Expected e{};
      if (colon == std::string_view::npos || !parse_number(arg.substr(0, colon), e.hz) ||
          !parse_number(arg.substr(colon + 1), e.ms)) {
        return false;
      }
      o.expected.push_back(e);
    }
  }
  return !o.capture.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "record") return record(argv[2], argv[3], argv[4]);
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: tone_analysis record FIFO CAPTURE TIMES\n"
                 "       tone_analysis [--rate N] [--times TIMES] [--hz-tolerance F]"
                 " [--ms-tolerance MS] CAPTURE [HZ:MS ...]\n");
    return 2;
  }
  std::vector<float> s;
  if (!test::read_raw_samples(o.capture, s)) {
    std::fprintf(stderr, "tone_analysis: cannot read %s\n", o.capture.c_str());
    return 2;
  }
  Clock clock(o.rate);
  if (!o.times.empty()) {
    if (!clock.load(o.times)) {
      std::fprintf(stderr, "tone_analysis: cannot read the arrival times in %s\n", o.times.c_str());
      return 2;
    }
    if (clock.recorded() != double(s.size())) {
      std::fprintf(stderr, "tone_analysis: %s is of %zu samples, %s of %.0f\n", o.capture.c_str(),
                   s.size(), o.times.c_str(), clock.recorded());
      return 2;
    }
    std::fprintf(stderr, "capture: %zu samples, at %.0f a second of wall-clock time\n", s.size(),
                 clock.mean_rate());
  }

  const Found found = analyse(s, o.rate);
  for (const Tone& t : found.tones) {
    const double ms = 1000.0 * (clock.seconds_at(t.end) - clock.seconds_at(t.start));
    std::printf("%.2f %.2f\n", t.hz, ms);
    std::fprintf(stderr,
                 "tone: %.3f Hz for %.2f ms, from %.2f ms into the capture (%.0f samples, %.2f ms"
                 " at %.0f a second)\n",
                 t.hz, ms, 1000.0 * t.start / o.rate, t.end - t.start,
                 1000.0 * (t.end - t.start) / o.rate, o.rate);
  }

  bool failed = false;
  for (const std::string& p : found.problems) {
    std::fprintf(stderr, "FAIL: %s\n", p.c_str());
    failed = true;
  }
  if (o.expected.empty()) return failed ? 1 : 0;
  if (found.tones.size() != o.expected.size()) {
    std::fprintf(stderr, "FAIL: %zu tones, not %zu\n", found.tones.size(), o.expected.size());
    return 1;
  }
  for (std::size_t i = 0; i < o.expected.size(); ++i) {
    const Tone& t = found.tones[i];
    const Expected& e = o.expected[i];
    const double ms = 1000.0 * (clock.seconds_at(t.end) - clock.seconds_at(t.start));
    if (std::fabs(t.hz - e.hz) > o.hz_tolerance * e.hz) {
      std::fprintf(stderr, "FAIL: tone %zu is at %.2f Hz, not %g\n", i + 1, t.hz, e.hz);
      failed = true;
    }
    if (std::fabs(ms - e.ms) > o.ms_tolerance) {
      std::fprintf(stderr, "FAIL: tone %zu lasts %.2f ms, not %g\n", i + 1, ms, e.ms);
      failed = true;
    }
  }
  return failed ? 1 : 0;
}
