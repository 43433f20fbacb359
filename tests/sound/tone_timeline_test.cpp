#include "pc/host/sound/tone_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pc::sound {
namespace {

constexpr int kRate = 48000;

// The output as a device asking for `buffer` samples every buffer's length would get it, with
// the program's changes made at the given times (ms) meanwhile; requests come `late_ms` late
// from `late_from` on.
struct Output {
  int buffer;
  double late_ms = 0.0;
  int late_from = -1;

  std::vector<float> play(ToneTimeline& timeline,
                          const std::vector<std::pair<double, int>>& changes,
                          double total_ms) const {
    SquareTone tone(kRate);
    std::vector<float> out;
    const double buffer_ms = 1000.0 * buffer / kRate;
    std::size_t next = 0;
    for (int k = 0; k * buffer_ms < total_ms; ++k) {
      const double now = (k + 1) * buffer_ms + (k >= late_from && late_from >= 0 ? late_ms : 0.0);
      while (next < changes.size() && changes[next].first <= now) {
        timeline.change(changes[next].first, changes[next].second);
        ++next;
      }
      std::vector<float> b(static_cast<std::size_t>(buffer));
      timeline.render(tone, b.data(), buffer, kRate, now, false);
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }
};

// First and last sample louder than the fades' beginnings, in ms from the start.
std::pair<double, double> sounding(const std::vector<float>& s) {
  int first = -1, last = -1;
  for (int i = 0; i < int(s.size()); ++i) {
    if (std::fabs(s[std::size_t(i)]) > 1e-3f) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return {1000.0 * first / kRate, 1000.0 * last / kRate};
}

TEST(ToneTimeline, TonesKeepTheirLengthWhateverTheBuffers) {
  // The reveal's beeps, started anywhere in a buffer.
  for (int buffer : {256, 1024, 4096}) {
    for (double start : {50.0, 51.3, 63.9}) {
      SCOPED_TRACE(testing::Message() << buffer << " samples, start " << start);
      ToneTimeline timeline;
      const std::vector<float> s =
          Output{buffer}.play(timeline, {{start, 345}, {start + 30.0, 0}}, 200.0);
      const auto [from, to] = sounding(s);
      EXPECT_NEAR(to - from, 31.0, 0.2);  // the 30 ms and the 1 ms fade-out
      // One buffer behind the program, no more.
      EXPECT_GE(from, start);
      EXPECT_LE(from, start + 1000.0 * buffer / kRate + 0.1);
    }
  }
}

TEST(ToneTimeline, ALateRequestLosesNoChange) {
  // The output thread held up for 30 ms before its fourth request (at 115 ms instead of 85):
  // the changes of those 51 ms are squeezed into that one buffer, in their order, none pushed
  // past its end.
  ToneTimeline timeline;
  const std::vector<float> s =
      Output{1024, 30.0, 3}.play(timeline, {{70.0, 1000}, {80.0, 0}, {90.0, 2000}}, 200.0);
  auto loud = [&](int from, int to) {
    float p = 0.0f;
    for (int i = from; i < to; ++i) p = std::max(p, std::fabs(s[std::size_t(i)]));
    return p > 0.05f;
  };
  EXPECT_FALSE(loud(0, 3072 + 100));
  EXPECT_TRUE(loud(3072 + 150, 3072 + 400));   // 1000 Hz from 70 ms
  EXPECT_FALSE(loud(3072 + 460, 3072 + 510));  // silent from 80 ms
  EXPECT_TRUE(loud(3072 + 900, 4096));         // 2000 Hz from 90 ms, within this buffer
}

TEST(ToneTimeline, SilentOnlyOnceTheStopHasPlayed) {
  ToneTimeline timeline;
  SquareTone tone(kRate);
  std::vector<float> b(1024);
  EXPECT_TRUE(timeline.silent());
  timeline.change(1.0, 440);
  EXPECT_FALSE(timeline.silent());
  timeline.render(tone, b.data(), 1024, kRate, 21.0, false);
  EXPECT_FALSE(timeline.silent());
  timeline.change(30.0, 0);
  EXPECT_FALSE(timeline.silent());  // not played yet
  timeline.render(tone, b.data(), 1024, kRate, 42.0, false);
  EXPECT_TRUE(timeline.silent());
  EXPECT_EQ(b.back(), 0.0f);
}

TEST(ToneTimeline, AFloodOfChangesEndsInTheLastOne) {
  ToneTimeline timeline;
  SquareTone tone(kRate);
  for (int i = 0; i < 500; ++i) timeline.change(1.0 + i * 0.01, i % 2 == 0 ? 0 : 440);
  timeline.change(7.0, 0);
  std::vector<float> b(1024);
  timeline.render(tone, b.data(), 1024, kRate, 21.0, false);
  timeline.render(tone, b.data(), 1024, kRate, 42.0, false);
  EXPECT_TRUE(timeline.silent());
}

TEST(ToneTimeline, MutedIsSilentAndKeepsTime) {
  ToneTimeline timeline;
  SquareTone tone(kRate);
  std::vector<float> b(1024, 1.0f);
  timeline.change(1.0, 440);
  timeline.render(tone, b.data(), 1024, kRate, 21.0, true);
  for (float v : b) ASSERT_EQ(v, 0.0f);
  // Unmuted, the tone still sounding is heard at once.
  timeline.render(tone, b.data(), 1024, kRate, 42.0, false);
  EXPECT_GT(std::fabs(b[512]), 0.01f);
}

}  // namespace
}  // namespace pc::sound
