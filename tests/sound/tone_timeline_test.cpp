#include "pc/host/sound/tone_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace pc::sound {
namespace {

constexpr int kRate = 48000;

using Changes = std::vector<std::pair<double, int>>;

// The output as a device asking for `buffer` samples at a time would get it, its k-th request
// (from 0) coming at `request_ms(k)`, with the program's changes made at their times (ms)
// meanwhile. By default the requests come evenly, one buffer's length apart.
struct Output {
  int buffer;
  std::function<double(int)> request_ms = {};

  double buffer_ms() const { return 1000.0 * buffer / kRate; }
  double at(int k) const { return request_ms ? request_ms(k) : (k + 1) * buffer_ms(); }

  std::vector<float> play(ToneTimeline& timeline, const Changes& changes, double total_ms) const {
    SquareTone tone(kRate);
    std::vector<float> out;
    std::size_t next = 0;
    for (int k = 0; k * buffer_ms() < total_ms; ++k) {
      const double now = at(k);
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

// The stretches of sound, each as its first and last sample louder than the fades' beginnings,
// in ms from the output's start; two stretches are apart when over `gap_ms` of silence lies
// between them.
std::vector<std::pair<double, double>> sounding(const std::vector<float>& s, double gap_ms = 2.0) {
  std::vector<std::pair<double, double>> runs;
  const int gap = int(gap_ms * kRate / 1000.0);
  int first = -1, last = -1;
  for (int i = 0; i < int(s.size()); ++i) {
    if (std::fabs(s[std::size_t(i)]) <= 1e-3f) continue;
    if (first >= 0 && i - last > gap) {
      runs.emplace_back(1000.0 * first / kRate, 1000.0 * last / kRate);
      first = -1;
    }
    if (first < 0) first = i;
    last = i;
  }
  if (first >= 0) runs.emplace_back(1000.0 * first / kRate, 1000.0 * last / kRate);
  return runs;
}

TEST(ToneTimeline, TonesKeepTheirLengthHoweverTheOutputAsks) {
  // The reveal's low beep, started anywhere in a buffer, on an output asking evenly, in a
  // burst at its start (filling its own buffers first, as sound servers do), and unevenly.
  std::mt19937 random(7);
  std::vector<double> jitter(200);
  for (double& j : jitter) j = std::uniform_real_distribution<double>(-0.45, 0.45)(random);
  for (int buffer : {256, 1024, 4096}) {
    const Output even{buffer};
    const double b_ms = even.buffer_ms();
    const Output outputs[] = {
        even,
        {buffer, [=](int k) { return (std::max(k, 3) - 2) * b_ms; }},
        {buffer, [=, &jitter](int k) { return (k + 1 + jitter[std::size_t(k)]) * b_ms; }},
    };
    for (const Output& output : outputs) {
      for (double start : {50.0, 51.3, 63.9}) {
        SCOPED_TRACE(testing::Message() << buffer << " samples, output " << (&output - outputs)
                                        << ", start " << start);
        ToneTimeline timeline;
        const auto runs =
            sounding(output.play(timeline, {{start, 345}, {start + 30.0, 0}}, start + 400.0));
        ASSERT_EQ(runs.size(), 1u);
        // The 30 ms and the 1 ms fade-out, to the sample.
        EXPECT_NEAR(runs[0].second - runs[0].first, 31.0, 0.1);
      }
    }
  }
}

TEST(ToneTimeline, AChangeSoundsTwoBuffersOn) {
  // Made as the output asks for buffer k, from the start of buffer k + 2: the output may ask
  // for the next buffer up to a buffer's time late without a change coming too late for it.
  for (int buffer : {256, 1024, 4096}) {
    SCOPED_TRACE(buffer);
    const Output output{buffer};
    ToneTimeline timeline;
    const int k = 30;
    const auto runs = sounding(
        output.play(timeline, {{output.at(k), 1000}, {output.at(k) + 30.0, 0}}, output.at(k + 4)));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].first, (k + 2) * output.buffer_ms(), 0.1);
  }
}

TEST(ToneTimeline, AHeldUpOutputShortensNothing) {
  // The output thread held up for 30 ms before its fourth request: the tones and the silence
  // between them keep their lengths, all of them later by what was lost.
  const Output output{1024, [](int k) { return (k + 1) * 1024.0 / 48.0 + (k >= 3 ? 30.0 : 0.0); }};
  ToneTimeline timeline;
  const auto runs = sounding(
      output.play(timeline, {{70.0, 1000}, {80.0, 0}, {90.0, 2000}, {120.0, 0}}, 400.0), 0.5);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[0].second - runs[0].first, 11.0, 0.1);
  EXPECT_NEAR(runs[1].first - runs[0].first, 20.0, 0.1);
  EXPECT_NEAR(runs[1].second - runs[1].first, 31.0, 0.1);
}

TEST(ToneTimeline, AToneMadeBeforeTheOutputStartedPlaysWhole) {
  // A key opens the output, and the program's beeps begin before the output's first request:
  // they sound at once, each as long as it was held, however late the output came.
  for (double opened_after : {5.0, 40.0, 200.0}) {
    SCOPED_TRACE(opened_after);
    const Output output{512, [=](int k) { return 1000.0 + opened_after + k * 512.0 / 48.0; }};
    ToneTimeline timeline;
    timeline.change(1000.0, 345);
    timeline.change(1030.0, 3500);
    timeline.change(1930.0, 0);
    timeline.restart();
    const auto runs = sounding(output.play(timeline, {}, 3000.0), 0.1);
    ASSERT_EQ(runs.size(), 1u);
    // Its first buffer silent, as it may be one of several asked for at once.
    const double b_ms = 512.0 / 48.0;
    EXPECT_LE(runs[0].first, b_ms + std::max(0.0, 2.0 * b_ms - opened_after) + 0.1);
    EXPECT_NEAR(runs[0].second - runs[0].first, 931.0, 0.1);
  }
}

TEST(ToneTimeline, AnOutputOpeningFarTooLateJoinsTheTonesWhereTheyAre) {
  // The output (a sound server that did not answer for a while) starts 1 s after the tones:
  // a beep long over is not played then, a tone still sounding is heard for what is left.
  const Output output{512, [](int k) { return 2000.0 + k * 512.0 / 48.0; }};
  ToneTimeline timeline;
  timeline.change(1000.0, 345);
  timeline.change(1030.0, 0);
  timeline.change(1200.0, 3500);
  timeline.change(2400.0, 0);
  timeline.restart();
  const auto runs = sounding(output.play(timeline, {}, 1000.0));
  ASSERT_EQ(runs.size(), 1u);
  // From the output's second buffer (its first may be one of several asked for at once) to
  // the stop's place, two buffers after the stop.
  const double b_ms = 512.0 / 48.0;
  EXPECT_NEAR(runs[0].first, b_ms, 0.1);
  EXPECT_NEAR(runs[0].second, 400.0 + 2.0 * b_ms + 1.0, 0.2);
}

TEST(ToneTimeline, ASilenceTiesTheClocksAgain) {
  // Held up during the first tone, the output falls 50 ms behind the program; after a silence
  // a change sounds two buffers on again.
  const double b_ms = 512.0 / 48.0;
  const Output output{512, [=](int k) { return (k + 1) * b_ms + (k >= 8 ? 50.0 : 0.0); }};
  ToneTimeline timeline;
  const int k = 40;
  const auto runs = sounding(output.play(
      timeline, {{50.0, 1000}, {150.0, 0}, {output.at(k), 1000}, {output.at(k) + 50.0, 0}}, 900.0));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[0].second - runs[0].first, 101.0, 0.1);
  EXPECT_NEAR(runs[1].first, (k + 2) * b_ms, 0.1);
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
  for (double now : {42.0, 63.0, 84.0}) timeline.render(tone, b.data(), 1024, kRate, now, false);
  EXPECT_TRUE(timeline.silent());
  EXPECT_EQ(b.back(), 0.0f);
  EXPECT_EQ(timeline.last_change_ms(), 30.0);
}

TEST(ToneTimeline, AFloodOfChangesEndsInTheLastOne) {
  ToneTimeline timeline;
  SquareTone tone(kRate);
  for (int i = 0; i < 500; ++i) timeline.change(1.0 + i * 0.01, i % 2 == 0 ? 0 : 440);
  timeline.change(7.0, 0);
  std::vector<float> b(1024);
  for (double now : {21.0, 42.0, 63.0, 84.0})
    timeline.render(tone, b.data(), 1024, kRate, now, false);
  EXPECT_TRUE(timeline.silent());
}

TEST(ToneTimeline, DroppedChangesNeverPlay) {
  ToneTimeline timeline;
  SquareTone tone(kRate);
  timeline.change(1.0, 440);
  timeline.drop_pending();
  EXPECT_TRUE(timeline.silent());
  std::vector<float> b(1024, 1.0f);
  for (double now : {21.0, 42.0, 63.0}) {
    timeline.render(tone, b.data(), 1024, kRate, now, false);
    for (float v : b) ASSERT_EQ(v, 0.0f);
  }
}

TEST(ToneTimeline, MutedIsSilentAndKeepsTime) {
  ToneTimeline timeline;
  SquareTone tone(kRate);
  std::vector<float> b(1024, 1.0f);
  timeline.change(1.0, 440);
  for (double now : {21.0, 42.0, 63.0}) {
    timeline.render(tone, b.data(), 1024, kRate, now, true);
    for (float v : b) ASSERT_EQ(v, 0.0f);
  }
  // Unmuted, the tone still sounding is heard at once.
  timeline.render(tone, b.data(), 1024, kRate, 84.0, false);
  EXPECT_GT(std::fabs(b[512]), 0.01f);
}

}  // namespace
}  // namespace pc::sound
