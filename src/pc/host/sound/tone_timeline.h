#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <mutex>

#include "pc/host/sound/tone.h"

namespace pc::sound {

// The speaker's tone changes as the program makes them, each stamped with its time, played
// into the output at the sample that time falls on. Times become samples by the output's own
// sample clock: the program's clock is tied to it once the speaker has been quiet a while, and
// from there the tones are timed by the samples alone, so that a tone is as long as the
// program held it however unevenly the output asks for its buffers. The sound runs two buffers
// behind the program. A change that comes too late for its place (the output just opened, or
// its thread was held up) plays at once, and everything after it moves with it: a tone is
// never shortened, nor the silence between two.
class ToneTimeline {
 public:
  // From the program's side: the speaker sounds `hz` (0: silent) from `at_ms` on.
  void change(double at_ms, int hz);

  // From the sound output's side: a new output starts, its sample clock at 0. The changes
  // not yet played stay, to play on it.
  void restart();
  // No output can play the changes not yet played: they are forgotten.
  void drop_pending();

  // From the sound output's side, asked at `now_ms` for the next `count` samples at `rate`.
  // Muted, the tone is silenced (fading out as at a stop) and the changes go on unheard.
  void render(SquareTone& tone, float* out, int count, int rate, double now_ms, bool muted);

  // True once a buffer has ended in silence with no change still to play.
  bool silent() const;
  // When the program last changed the tone; -infinity before it ever did.
  double last_change_ms() const;

 private:
  struct Change {
    double at_ms;
    int hz;
  };
  static constexpr int kMaxPending = 64;

  mutable std::mutex mutex_;
  std::array<Change, kMaxPending> pending_{};  // in time order
  int pending_count_ = 0;
  bool silent_ = true;
  double last_change_ms_ = -std::numeric_limits<double>::infinity();
  bool restarted_ = true;
  // The output side's own.
  int hz_ = 0;               // sounding at the end of the last buffer
  std::int64_t played_ = 0;  // samples made since the output started
  bool settled_ = false;     // whether this output has asked at its own pace yet
  double last_request_ms_ = 0.0;
  bool tied_ = false;       // whether origin_ms_ holds for this output
  double origin_ms_ = 0.0;  // the program's time that falls on sample 0 of this output
};

}  // namespace pc::sound
