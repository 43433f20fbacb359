#include "pc/host/sound/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pc::sound {
namespace {

constexpr int kRate = 48000;

std::vector<float> render(SquareTone& tone, int count, int hz) {
  std::vector<float> out(std::size_t(count), 1234.0f);
  tone.render(out.data(), count, hz);
  return out;
}

// A tone after its start has settled.
std::vector<float> steady(int hz, int count, int rate = kRate) {
  SquareTone tone(rate);
  render(tone, rate / 10, hz);
  return render(tone, count, hz);
}

float peak(const std::vector<float>& s) {
  float p = 0.0f;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

// Power of the component at `hz` in exactly one second of samples (Goertzel).
double power_at(const std::vector<float>& s, double hz, int rate) {
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float v : s) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = double(s.size());
  return 2.0 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

double mean_square(const std::vector<float>& s) {
  double sum = 0.0;
  for (float v : s) sum += double(v) * v;
  return sum / double(s.size());
}

int upward_zero_crossings(const std::vector<float>& s) {
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n += s[i - 1] < 0.0f && s[i] >= 0.0f;
  return n;
}

TEST(SquareTone, HighTonesHaveNoAliases) {
  // 3500 Hz: a plain square wave's 13th harmonic would fold back to 2500 Hz, loud enough to
  // hear. What is not one of the tone's own harmonics must be next to nothing.
  for (int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    const std::vector<float> s = steady(3500, rate, rate);
    double harmonics = 0.0;
    for (int k = 1; k * 3500 < rate / 2; k += 2) harmonics += power_at(s, k * 3500.0, rate);
    const double total = mean_square(s);
    EXPECT_GT(total, 0.0);
    EXPECT_LT((total - harmonics) / total, 1e-6);
  }
}

TEST(SquareTone, PitchIsTheOneAsked) {
  for (int hz : {37, 110, 440, 1000, 2093, 3500, 8000}) {
    SCOPED_TRACE(hz);
    const int crossings = upward_zero_crossings(steady(hz, kRate));
    EXPECT_NEAR(crossings, hz, 1);
  }
}

TEST(SquareTone, ModerateVolume) {
  for (int hz : {100, 440, 3500}) {
    SCOPED_TRACE(hz);
    const float p = peak(steady(hz, kRate / 10));
    EXPECT_GT(p, 0.1f);
    EXPECT_LT(p, 0.5f);
  }
}

TEST(SquareTone, SilenceWhenOffOrInaudible) {
  for (int hz : {0, -5, 30000}) {
    SCOPED_TRACE(hz);
    SquareTone tone(kRate);
    EXPECT_EQ(peak(render(tone, 1000, hz)), 0.0f);
  }
}

TEST(SquareTone, StartsAndStopsWithinAFewMilliseconds) {
  SquareTone tone(kRate);
  const int ms = kRate / 1000;
  const float full = peak(steady(440, kRate / 10));
  // Full loudness well inside the first 10 ms.
  std::vector<float> start = render(tone, 10 * ms, 440);
  EXPECT_GE(peak(std::vector<float>(start.begin() + 2 * ms, start.end())), 0.9f * full);
  render(tone, kRate / 10, 440);
  // Gone after a short fade, and silent from then on.
  std::vector<float> stop = render(tone, 10 * ms, 0);
  EXPECT_EQ(peak(std::vector<float>(stop.begin() + 2 * ms, stop.end())), 0.0f);
  EXPECT_EQ(peak(render(tone, kRate / 10, 0)), 0.0f);
  // And it comes back when asked again.
  std::vector<float> again = render(tone, 10 * ms, 1000);
  EXPECT_GE(peak(again), 0.9f * full);
}

TEST(SquareTone, BufferSizesDoNotChangeTheSound) {
  // The audio device asks for whatever it likes; the wave must not care how it is cut up.
  SquareTone whole(kRate);
  SquareTone pieces(kRate);
  const int total = 3000;
  std::vector<float> a = render(whole, total, 523);
  std::vector<float> b;
  for (int size : {1, 7, 255, 256, 257, 300, 1000, 924}) {
    std::vector<float> part = render(pieces, size, 523);
    b.insert(b.end(), part.begin(), part.end());
  }
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-4f) << "sample " << i;
}

}  // namespace
}  // namespace pc::sound
