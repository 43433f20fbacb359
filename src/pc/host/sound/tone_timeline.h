#pragma once

#include <array>
#include <mutex>

#include "pc/host/sound/tone.h"

namespace pc::sound {

// The speaker's tone changes as the program makes them, each stamped with its time, played
// into the output buffers at the sample that time falls on. The sound then runs one buffer
// behind the program, but keeps its timing to the sample however long the buffers are, and
// long buffers wake the sound output seldom.
class ToneTimeline {
 public:
  // From the program's side: the speaker sounds `hz` (0: silent) from `at_ms` on.
  void change(double at_ms, int hz);

  // From the sound output's side, asked at `now_ms` for the next `count` samples at `rate`:
  // the changes made since the last buffer was asked for, at their places in it. Muted, the
  // tone is silenced (fading out as at a stop) and the changes go on unheard.
  void render(SquareTone& tone, float* out, int count, int rate, double now_ms, bool muted);

  // True once a buffer has ended in silence with no change still to play.
  bool silent() const;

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
  // The audio side's own.
  int hz_ = 0;             // sounding at the end of the last buffer
  double last_ms_ = -1.0;  // when the last buffer was asked for; < 0 before the first
};

}  // namespace pc::sound
