// The desktop host's speaker on SDL's file output: the tone, its volume, mute, no output at all,
// and the output resting in a silence and woken by a key or a click.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sdl/host_fixture.h"
#include "support/raw_samples.h"

namespace pc {
namespace {

// Well past the buffer being made when the sound changed, and the output's own buffering.
constexpr std::size_t kSettle = 8192;

// SDL's disk driver writes what the device plays to a file, at the pace of a real device.
class SoundRecording {
 public:
  SoundRecording()
      : driver_("SDL_AUDIODRIVER", "disk"), file_("SDL_DISKAUDIOFILE", path_.c_str()) {}

  std::size_t samples_played() const {
    std::error_code ec;
    const auto n = fs::file_size(path_, ec);
    return ec ? 0 : std::size_t(n) / sizeof(float);
  }

  // Waits (for at most 10 s) until the device has played `count` more samples.
  void await(SdlHost& host, std::size_t count) const {
    const std::size_t target = samples_played() + count;
    const double give_up = host.now_ms() + 10000.0;
    while (samples_played() < target && host.now_ms() < give_up) {
      host.sleep_until(host.now_ms() + 10.0);
    }
  }

  std::vector<float> samples() const {
    std::vector<float> s;
    test::read_raw_samples(path_, s);
    return s;
  }

 private:
  // A folder of its own: another copy of the suite may be recording beside this one.
  ScratchDir dir_;
  std::string path_ = (dir_.path() / "sound.raw").string();
  ScopedEnv driver_, file_;
};

// What a host with `options` and no display plays for a tone of `hz` held a fifth of a second,
// stopped, and given time for the stop to reach the output.
std::vector<float> play_tone(int hz, const sdl::Options& options) {
  SoundRecording rec;
  {
    SdlHost h(options);  // no display: the speaker opens at the first tone
    h.start_tone(hz);
    rec.await(h, 48000 / 5);
    h.stop_tone();
    rec.await(h, kSettle);
  }
  return rec.samples();
}

TEST_F(SdlHostTest, TheToneReachesTheSoundOutputAndStops) {
  ScopedEnv loud("VELLMORA_VOLUME", "100");
  const std::vector<float> s = play_tone(1000, {});
  ASSERT_GT(s.size(), 48000u / 5) << "nothing played";

  float loudest = 0.0f;
  std::vector<std::size_t> crossings;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) crossings.push_back(i);
    loudest = std::max(loudest, std::fabs(s[i]));
  }
  EXPECT_GT(loudest, 0.1f);
  ASSERT_GT(crossings.size(), 100u);
  // 1000 Hz at 48 kHz: a period of 48 samples.
  const double period = double(crossings.back() - crossings.front()) / double(crossings.size() - 1);
  EXPECT_NEAR(period, 48.0, 0.5);
  // Played after the stop: silence.
  for (std::size_t i = s.size() - 1024; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f) << i;
}

float loudest(const std::vector<float>& s, std::size_t from, std::size_t to) {
  float peak = 0.0f;
  for (std::size_t i = from; i < std::min(to, s.size()); ++i)
    peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

// The loudest sample of a 440 Hz tone played for a fifth of a second by a host with `options`,
// VELLMORA_VOLUME set to `variable`.
float tone_peak(const char* variable, const sdl::Options& options) {
  ScopedEnv volume("VELLMORA_VOLUME", variable);
  const std::vector<float> s = play_tone(440, options);
  EXPECT_GT(s.size(), 48000u / 5) << "nothing played";
  return loudest(s, 0, s.size());
}

TEST_F(SdlHostTest, NoSoundOutputIsToldOnceAndTheProgramGoesOn) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  testing::internal::CaptureStderr();
  use_host({});
  // Tones and keys ask for the output again and again; the reason is told once, by a poll.
  for (int i = 0; i < 3; ++i) {
    host().start_tone(440);
    host().stop_tone();
    const double until = host().now_ms() + 300.0;
    while (host().now_ms() < until) m_.wait_until(host().now_ms() + 10.0);
  }
  const std::string told = testing::internal::GetCapturedStderr();
  const std::string line = "vellmora: no sound: ";
  ASSERT_NE(told.find(line), std::string::npos) << told;
  EXPECT_EQ(told.find(line), told.rfind(line)) << told;
  EXPECT_NE(told.find("no-such-driver"), std::string::npos) << told;
}

TEST_F(SdlHostTest, TheVolumeSetsHowLoudTheToneIs) {
  const float full = tone_peak("100", {});
  // Full volume is nearly full scale, and never past it.
  EXPECT_GT(full, 0.8f);
  EXPECT_LT(full, 1.0f);

  struct {
    const char* what;
    const char* variable;
    sdl::Options options;  // fullscreen, volume, mute
    float expected;        // of full volume's peak
  } const cases[] = {
      // The default, a quarter of the volume, is a sixteenth of the amplitude.
      {"VELLMORA_VOLUME=25", "25", {}, 1.0f / 16.0f},
      {"VELLMORA_VOLUME=0", "0", {}, 0.0f},
      {"--volume 25 over VELLMORA_VOLUME=100", "100", {false, 25, false}, 1.0f / 16.0f},
      {"--volume 100 over a bad VELLMORA_VOLUME", "abc", {false, 100, false}, 1.0f},
      {"--mute", "100", {false, std::nullopt, true}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float peak = tone_peak(c.variable, c.options);
    if (c.expected == 0.0f) {
      EXPECT_EQ(peak, 0.0f);
    } else {
      EXPECT_NEAR(peak, full * c.expected, full * c.expected / 10.0f);
    }
  }
}

TEST_F(SdlHostTest, MuteSilencesAtOnceAndTheToneComesBack) {
  SoundRecording rec;
  open();
  const auto mute_key = [] {
    push_key(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT);
    // Should the desktop call it text, that is not the program's either.
    push_text("m");
  };
  host().start_tone(1000);
  rec.await(host(), kSettle);
  mute_key();
  m_.poll();
  const std::size_t muted_at = rec.samples_played();
  rec.await(host(), kSettle);
  const std::size_t muted_until = rec.samples_played();

  mute_key();
  m_.poll();
  const std::size_t unmuted_at = rec.samples_played();
  rec.await(host(), kSettle);
  host().stop_tone();
  EXPECT_EQ(codes(), std::vector<int>{});

  const std::vector<float> s = rec.samples();
  ASSERT_GE(s.size(), unmuted_at + kSettle);
  EXPECT_GT(loudest(s, 0, muted_at), 0.03f) << "not heard before muting";
  EXPECT_EQ(loudest(s, muted_at + kSettle / 2, muted_until), 0.0f) << "heard while muted";
  EXPECT_GT(loudest(s, unmuted_at + kSettle / 2, s.size()), 0.03f) << "not heard again";
}

TEST_F(SdlHostTest, TheOutputRestsInSilenceAndWakesWholeForTheNextTone) {
  SoundRecording rec;
  open();
  host().start_tone(1000);
  rec.await(host(), kSettle);
  host().stop_tone();
  // The file output writes for as long as it is open: once it has held still for a while
  // (many of its buffers' time), it has been closed.
  const auto closed = [&] {
    const std::size_t before = rec.samples_played();
    m_.wait_until(host().now_ms() + 200.0);
    return rec.samples_played() == before;
  };
  EXPECT_FALSE(closed()) << "closed at once, not after a silence";
  const auto rest = [&] {
    const double give_up = host().now_ms() + 10000.0;
    bool rested = false;
    while (!rested && host().now_ms() < give_up) rested = closed();
    return rested;
  };
  ASSERT_TRUE(rest()) << "still open 10 s after the tone";

  // A key opens it again (the file output starts its file anew), and the tone that follows
  // the key at once plays whole, however long the opening takes.
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  m_.poll();
  // Held for the wait's length, however late the wait wakes on a busy machine.
  constexpr double held = 100.0;
  host().start_tone(1000);
  m_.wait_until(host().now_ms() + held);
  host().stop_tone();
  rec.await(host(), 48000 / 10 + kSettle);
  const std::vector<float> s = rec.samples();
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) < 1e-3f) continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LT(first, s.size()) << "the tone after the key was not heard";
  EXPECT_GE(double(last - first) / 48.0, held - 0.1) << "the tone was cut short";

  // A click alone opens it too.
  ASSERT_TRUE(rest()) << "still open 10 s after the second tone";
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.state = SDL_PRESSED;
  push(click);
  m_.poll();
  EXPECT_FALSE(closed()) << "a click did not open the output";
  EXPECT_EQ(codes(), std::vector<int>{13});
}

}  // namespace
}  // namespace pc
