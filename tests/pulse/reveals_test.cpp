// The analysis against sound of known timing, made by the speaker's own square wave: every
// figure it gives must be the one the sound was made with, to the sample.
#include "reveals.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/host/sound/tone.h"

namespace {

constexpr int kRate = 48000;
// The speaker's level at the program's default volume.
constexpr float kLevel = 0.05f;

// What the speaker is told, in order: `hz` (0 is silence) for `samples`.
struct Step {
  int hz, samples;
};

std::vector<float> play(const std::vector<Step>& steps) {
  pc::sound::SquareTone tone(kRate, kLevel);
  std::vector<float> out;
  for (const Step& step : steps) {
    const std::size_t at = out.size();
    out.resize(at + std::size_t(step.samples));
    tone.render(out.data() + at, step.samples, step.hz);
  }
  return out;
}

// A reveal as the ball sounds it: `low` samples of 345 Hz, `gap` of silence, `high` of 3500 Hz.
std::vector<Step> reveal(int low, int gap, int high) {
  return {{345, low}, {0, gap}, {3500, high}, {0, kRate / 2}};
}

struct Made {
  double low_start, low, gap, high;  // in samples
};

void expect_reveal(const pulse_test::Reveal& r, const Made& made) {
  // Half a sample is 0.01 ms: far finer than any check the sound test makes.
  constexpr double kSample = 0.5;
  EXPECT_NEAR(r.low.hz, 345.0, 0.01);
  EXPECT_NEAR(r.high.hz, 3500.0, 0.01);
  // The speaker's first sample of a rise is already up a step: starts read one sample early,
  // and stops alike, so lengths come out whole.
  EXPECT_NEAR(r.low.start, made.low_start - 1.0, kSample);
  EXPECT_NEAR(r.low.stop - r.low.start, made.low, kSample);
  EXPECT_NEAR(r.gap(), made.gap, kSample);
  EXPECT_NEAR(r.high.stop - r.high.start, made.high, kSample);
}

TEST(RevealAnalysis, EveryGapFromNoneToAWholeSilence) {
  // None (one tone straight into the other), dips that leave the sound half up or barely up,
  // the fade just reaching silence (48 samples), and silence between.
  for (int gap : {0, 1, 5, 10, 24, 40, 47, 48, 53, 480}) {
    SCOPED_TRACE(gap);
    std::vector<Step> steps = {{0, 4800}};
    for (const Step& s : reveal(1440, gap, 43200)) steps.push_back(s);
    const pulse_test::Heard heard = pulse_test::listen(play(steps), kRate);
    EXPECT_TRUE(heard.problems.empty()) << heard.problems.front();
    ASSERT_EQ(heard.reveals.size(), 1u);
    expect_reveal(heard.reveals[0], {4800, 1440, double(gap), 43200});
  }
}

TEST(RevealAnalysis, ToneStartingAnywhereInItsWave) {
  // The speaker keeps its wave's phase through a silence: a tone before the reveal sets where
  // in its cycle the low tone starts (a 345 Hz cycle is 139 samples), down to a rise that lies
  // wholly on one half-wave's crest.
  for (int before : {17, 35, 52, 70, 104, 122}) {
    SCOPED_TRACE(before);
    std::vector<Step> steps = {{345, before}, {0, 4800}};
    for (const Step& s : reveal(1440, 8, 43200)) steps.push_back(s);
    const pulse_test::Heard heard = pulse_test::listen(play(steps), kRate);
    EXPECT_EQ(heard.problems.size(), 1u);  // the short tone, no reveal
    ASSERT_EQ(heard.reveals.size(), 1u);
    expect_reveal(heard.reveals[0], {double(before + 4800), 1440, 8, 43200});
  }
}

TEST(RevealAnalysis, EachRevealOnItsOwn) {
  // A first reveal a little off, the second exact: each keeps its own figures.
  std::vector<Step> steps = {{0, 4800}};
  for (const Step& s : reveal(1512, 40, 43200)) steps.push_back(s);
  steps.push_back({0, 2 * kRate});
  for (const Step& s : reveal(1440, 3, 43150)) steps.push_back(s);
  const std::vector<float> sound = play(steps);
  const pulse_test::Heard heard = pulse_test::listen(sound, kRate);
  EXPECT_TRUE(heard.problems.empty());
  ASSERT_EQ(heard.reveals.size(), 2u);
  expect_reveal(heard.reveals[0], {4800, 1512, 40, 43200});
  const double second = 4800 + 1512 + 40 + 43200 + kRate / 2 + 2 * kRate;
  expect_reveal(heard.reveals[1], {second, 1440, 3, 43150});
}

TEST(RevealAnalysis, SoundThatIsNoRevealIsReported) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::size_t reveals;
  };
  const Case cases[] = {
      {"a lone tone", {{0, 4800}, {3500, 43200}, {0, 4800}}, 0},
      // The stream ran dry for 5 ms in the middle of the high tone.
      {"a dropout", {{0, 4800}, {345, 1440}, {3500, 20000}, {0, 240}, {3500, 23000}, {0, 4800}}, 0},
      {"a beep after a reveal",
       {{0, 4800}, {345, 1440}, {3500, 43200}, {0, kRate}, {800, 480}, {0, 4800}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pulse_test::Heard heard = pulse_test::listen(play(c.steps), kRate);
    EXPECT_EQ(heard.problems.size(), 1u);
    EXPECT_EQ(heard.reveals.size(), c.reveals);
  }
}

TEST(RevealAnalysis, SilenceIsNoSound) {
  const pulse_test::Heard heard = pulse_test::listen(std::vector<float>(kRate, 0.0f), kRate);
  EXPECT_TRUE(heard.reveals.empty());
  EXPECT_TRUE(heard.problems.empty());
}

}  // namespace
