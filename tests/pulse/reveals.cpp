#include "reveals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

namespace pulse_test {

namespace {

// Far below any level the speaker plays at, fades included; the speaker's silence is exact zeros.
constexpr float kAudible = 1e-4f;
// Sound closer together than this is one reveal; reveals are seconds apart.
constexpr double kSameSoundMs = 20.0;
// How far into a tone its fades may reach; the speaker's take about a millisecond.
constexpr double kFadeReachMs = 3.0;

struct Stretch {
  std::size_t begin, end;  // first audible sample, one past the last
};

std::vector<Stretch> sounding(const std::vector<float>& s, std::size_t bridge) {
  std::vector<Stretch> found;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) <= kAudible) continue;
    if (!found.empty() && i - found.back().end <= bridge) {
      found.back().end = i + 1;
    } else {
      found.push_back({i, i + 1});
    }
  }
  return found;
}

// Zero crossings, to a fraction of a sample. Fades change a wave's level, never where it crosses.
std::vector<double> crossings(const std::vector<float>& s, Stretch r) {
  std::vector<double> at;
  for (std::size_t i = r.begin; i + 1 < r.end; ++i) {
    const float a = s[i], b = s[i + 1];
    if (std::fabs(a) <= kAudible && std::fabs(b) <= kAudible) continue;
    if ((a >= 0.0f) != (b >= 0.0f)) at.push_back(double(i) + double(a) / double(a - b));
  }
  return at;
}

// A steady pitch: crossings `first`..`last`, each half a period from the one before.
struct Run {
  std::size_t first, last;
  double origin;  // where the wave crossed as crossing `first`, from the best straight line
  double half;    // half a period, in samples
  double cycles(double i) const { return (i - origin) / (2.0 * half); }
};

// The line is fitted to the run's inner crossings only: the first and the last may lie where
// the wave was already turning to another pitch, close enough to pass as this one's.
Run fit_run(const std::vector<double>& at, std::size_t first, std::size_t last) {
  const std::size_t from = last - first >= 5 ? first + 1 : first;
  const std::size_t to = last - first >= 5 ? last - 1 : last;
  const double n = double(to - from + 1);
  double mean_j = 0.0, mean_t = 0.0;
  for (std::size_t j = from; j <= to; ++j) {
    mean_j += double(j - first);
    mean_t += at[j];
  }
  mean_j /= n;
  mean_t /= n;
  double num = 0.0, den = 0.0;
  for (std::size_t j = from; j <= to; ++j) {
    num += (double(j - first) - mean_j) * (at[j] - mean_t);
    den += (double(j - first) - mean_j) * (double(j - first) - mean_j);
  }
  const double half = num / den;
  return {first, last, mean_t - half * mean_j, half};
}

// Runs of equal half periods, two whole cycles at least: shorter ones are the crossings around a
// change of pitch, or a silence.
std::vector<Run> steady_runs(const std::vector<double>& at) {
  std::vector<Run> runs;
  std::size_t first = 0;
  double sum = 0.0;
  for (std::size_t i = 1; i <= at.size(); ++i) {
    const std::size_t count = i - 1 - first;
    const bool more = i < at.size();
    const double d = more ? at[i] - at[i - 1] : 0.0;
    if (more && (count == 0 || std::fabs(d - sum / double(count)) <= 0.05 * sum / double(count))) {
      sum += d;
      continue;
    }
    if (count >= 4) runs.push_back(fit_run(at, first, i - 1));
    first = i - 1;
    sum = more ? d : 0.0;
  }
  return runs;
}

// One period of a tone's wave at full level, whatever its shape, from the harmonics that best
// fit its steady middle.
class Wave {
 public:
  bool fit(const std::vector<float>& s, const Run& run, std::size_t from, std::size_t to,
           double rate) {
    run_ = run;
    const double hz = rate / (2.0 * run.half);
    const int harmonics = int(std::ceil(0.5 * rate / hz)) - 1;
    if (harmonics < 1 || to <= from) return false;
    const std::size_t n = std::size_t(2 * harmonics);
    std::vector<double> normal(n * n, 0.0), right(n, 0.0), basis(n);
    for (std::size_t i = from; i < to; ++i) {
      terms(double(i), basis);
      for (std::size_t a = 0; a < n; ++a) {
        right[a] += basis[a] * double(s[i]);
        for (std::size_t b = a; b < n; ++b) normal[a * n + b] += basis[a] * basis[b];
      }
    }
    // A touch of damping: harmonics close to the Nyquist frequency are barely told apart.
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = 0; b < a; ++b) normal[a * n + b] = normal[b * n + a];
      normal[a * n + a] += 1e-6 * double(to - from);
    }
    if (!solve(normal, right, n)) return false;
    weights_ = right;
    peak_ = 0.0;
    for (int k = 0; k < 512; ++k) peak_ = std::max(peak_, std::fabs(at_cycles(k / 512.0)));
    return peak_ > 0.0;
  }

  // The level of sample `i` relative to the steady middle, where the wave is far from a crossing.
  std::optional<double> gain(const std::vector<float>& s, std::size_t i) const {
    const double w = at_cycles(run_.cycles(double(i)));
    if (std::fabs(w) < 0.5 * peak_) return std::nullopt;
    return double(s[i]) / w;
  }

 private:
  void terms(double i, std::vector<double>& basis) const {
    const double angle = 2.0 * std::numbers::pi * run_.cycles(i);
    for (std::size_t k = 0; 2 * k < basis.size(); ++k) {
      basis[2 * k] = std::cos(double(k + 1) * angle);
      basis[2 * k + 1] = std::sin(double(k + 1) * angle);
    }
  }

  double at_cycles(double c) const {
    const double angle = 2.0 * std::numbers::pi * c;
    double sum = 0.0;
    for (std::size_t k = 0; 2 * k < weights_.size(); ++k) {
      sum += weights_[2 * k] * std::cos(double(k + 1) * angle) +
             weights_[2 * k + 1] * std::sin(double(k + 1) * angle);
    }
    return sum;
  }

  static bool solve(std::vector<double>& m, std::vector<double>& v, std::size_t n) {
    for (std::size_t c = 0; c < n; ++c) {
      std::size_t pivot = c;
      for (std::size_t r = c + 1; r < n; ++r) {
        if (std::fabs(m[r * n + c]) > std::fabs(m[pivot * n + c])) pivot = r;
      }
      if (m[pivot * n + c] == 0.0) return false;
      if (pivot != c) {
        for (std::size_t k = 0; k < n; ++k) std::swap(m[c * n + k], m[pivot * n + k]);
        std::swap(v[c], v[pivot]);
      }
      for (std::size_t r = c + 1; r < n; ++r) {
        const double f = m[r * n + c] / m[c * n + c];
        for (std::size_t k = c; k < n; ++k) m[r * n + k] -= f * m[c * n + k];
        v[r] -= f * v[c];
      }
    }
    for (std::size_t c = n; c-- > 0;) {
      for (std::size_t k = c + 1; k < n; ++k) v[c] -= m[c * n + k] * v[k];
      v[c] /= m[c * n + c];
    }
    return true;
  }

  Run run_{};
  std::vector<double> weights_;
  double peak_ = 0.0;
};

struct Point {
  double i, gain;
};

// The levels of samples [from, to) on `wave`, those between `low` and `high` only.
std::vector<Point> levels(const std::vector<float>& s, const Wave& wave, double from, double to,
                          double low, double high) {
  std::vector<Point> points;
  const std::size_t end = std::size_t(std::clamp(std::ceil(to), 0.0, double(s.size())));
  for (std::size_t i = std::size_t(std::max(0.0, std::ceil(from))); i < end; ++i) {
    const std::optional<double> g = wave.gain(s, i);
    if (g && *g > low && *g < high) points.push_back({double(i), *g});
  }
  return points;
}

// The best straight line through the points: the sample where it reaches `level`, and its slope.
struct Line {
  double at, slope;
};

std::optional<Line> fit_line(const std::vector<Point>& points, double level) {
  if (points.size() < 3) return std::nullopt;
  double mi = 0.0, mg = 0.0;
  for (const Point& p : points) {
    mi += p.i;
    mg += p.gain;
  }
  mi /= double(points.size());
  mg /= double(points.size());
  double num = 0.0, den = 0.0;
  for (const Point& p : points) {
    num += (p.i - mi) * (p.gain - mg);
    den += (p.i - mi) * (p.i - mi);
  }
  if (den == 0.0 || num == 0.0) return std::nullopt;
  const double slope = num / den;
  return Line{mi + (level - mg) / slope, slope};
}

std::string where(double sample, double rate) {
  char text[40];
  std::snprintf(text, sizeof text, "%.3f s", sample / rate);
  return text;
}

// Measures the reveal in `r`, or says why it cannot.
std::optional<Reveal> measure(const std::vector<float>& s, Stretch r, double rate,
                              std::string& problem) {
  const std::vector<double> at = crossings(s, r);
  const std::vector<Run> runs = steady_runs(at);
  if (runs.size() != 2) {
    problem = "sound from " + where(double(r.begin), rate) + " to " + where(double(r.end), rate) +
              " of " + std::to_string(runs.size()) + " steady pitch(es), not a reveal's two tones";
    for (const Run& run : runs) {
      char text[80];
      std::snprintf(text, sizeof text, "; %.1f Hz from %.3f s to %.3f s", rate / (2.0 * run.half),
                    at[run.first] / rate, at[run.last] / rate);
      problem += text;
    }
    return std::nullopt;
  }
  const Run& low = runs[0];
  const Run& high = runs[1];
  const double reach = kFadeReachMs * rate / 1000.0;
  const double low_steady = at[low.first] + reach, low_ends = at[low.last] - reach;
  const double high_steady = at[high.first] + reach, high_ends = at[high.last] - reach;
  Wave low_wave, high_wave;
  if (low_ends <= low_steady || high_ends <= high_steady ||
      !low_wave.fit(s, low, std::size_t(low_steady), std::size_t(low_ends), rate) ||
      !high_wave.fit(s, high, std::size_t(high_steady), std::size_t(high_ends), rate)) {
    problem = "the tones at " + where(double(r.begin), rate) + " are too short to measure";
    return std::nullopt;
  }

  // Where one tone gives way to the other: the middle of a silence between them, or else where
  // the wave, keeping its phase, turned from one pitch to the other within the half cycle that
  // spans the change.
  const double a = at[low.last], b = at[high.first];
  double quiet_from = 0.0, quiet_to = 0.0;
  for (std::size_t i = std::size_t(a) + 1; double(i) < b; ++i) {
    if (s[i] != 0.0f) continue;
    std::size_t j = i;
    while (double(j) < b && s[j] == 0.0f) ++j;
    if (j - i >= 2 && double(j - i) > quiet_to - quiet_from) {
      quiet_from = double(i);
      quiet_to = double(j);
    }
    i = j;
  }
  if (quiet_to == quiet_from) {
    // The speaker changes pitch between two samples; the first of the new tone is the one
    // nearest to that moment.
    const double fa = 1.0 / low.half, fb = 1.0 / high.half;  // half cycles a sample
    quiet_from = quiet_to = std::round(std::clamp((1.0 + a * fa - b * fb) / (fa - fb), a, b));
  }

  // The outer fades: the low tone's rise out of silence and the high tone's fall into it, each a
  // straight line through the samples' levels, away from its ends.
  const std::optional<Line> rise =
      fit_line(levels(s, low_wave, double(r.begin) - reach, low_steady, 0.1, 0.9), 0.0);
  const std::optional<Line> fall =
      fit_line(levels(s, high_wave, high_ends, double(r.end) + reach, 0.1, 0.9), 1.0);
  if (!rise || !fall || rise->slope <= 0.0 || fall->slope >= 0.0) {
    problem = "the fades of the reveal at " + where(double(r.begin), rate) + " are not found";
    return std::nullopt;
  }

  // Between the tones, the fades are as steep (the speaker's one fade) but may be cut short: a
  // stop fades out until the next start, which rises from whatever level is left. So the low
  // tone stopped where the fall began, and the high tone started as long before the end of its
  // rise as that rise is long: halfway there when it began mid-fall, a whole fade before when it
  // began from silence.
  const double slope = 0.5 * (rise->slope - fall->slope);
  const double fade = 1.0 / slope;
  double stop = 0.0, full = 0.0;
  std::size_t falling = 0, rising = 0;
  for (const Point& p : levels(s, low_wave, quiet_from - fade - 2.0, quiet_from, 0.02, 0.98)) {
    stop += p.i - (1.0 - p.gain) * fade;
    ++falling;
  }
  for (const Point& p : levels(s, high_wave, quiet_to, quiet_to + fade + 2.0, 0.02, 0.98)) {
    full += p.i + (1.0 - p.gain) * fade;
    ++rising;
  }
  // Failing that, the high tone started where the new pitch did, read one sample early as the
  // fades are: a level is the one after the sample's step.
  double start = quiet_to - 1.0;
  if (falling > 0 && rising > 0) {
    stop /= double(falling);
    full /= double(rising);
    start = full - stop < 2.0 * fade ? 0.5 * (stop + full) : full - fade;
  } else if (falling > 0) {
    stop /= double(falling);
  } else if (rising > 0) {
    stop = 2.0 * start - full / double(rising);
  } else {
    stop = start;  // no dip at all: one tone ran straight into the other
  }

  return Reveal{{rate / (2.0 * low.half), rise->at, stop},
                {rate / (2.0 * high.half), start, fall->at}};
}

}  // namespace

Heard listen(const std::vector<float>& samples, double rate) {
  Heard heard;
  for (const Stretch& r : sounding(samples, std::size_t(kSameSoundMs * rate / 1000.0))) {
    std::string problem;
    if (std::optional<Reveal> reveal = measure(samples, r, rate, problem)) {
      heard.reveals.push_back(*reveal);
    } else {
      heard.problems.push_back(problem);
    }
  }
  return heard;
}

}  // namespace pulse_test
