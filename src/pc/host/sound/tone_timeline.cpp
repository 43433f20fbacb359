#include "pc/host/sound/tone_timeline.h"

#include <algorithm>
#include <cmath>

namespace pc::sound {

namespace {

// How long the speaker must have been silent before the program's clock is tied to the
// output's again. Far longer than the program ever takes between two tones it means to follow
// each other (a tie there would move the second against the first), far shorter than a
// second, so that a key after a silence sounds within the usual two buffers.
constexpr double kRetieAfterMs = 100.0;
// How late a change may come and still be played from its start, everything after it moved on
// by as much: an output opening at a key takes some tens of milliseconds.
constexpr double kCatchUpMs = 250.0;

}  // namespace

void ToneTimeline::change(double at_ms, int hz) {
  std::lock_guard lock(mutex_);
  // A program switching the speaker faster than the output takes the changes in: what it
  // set last is what it meant to sound now.
  if (pending_count_ == kMaxPending) {
    pending_[kMaxPending - 1].hz = hz;
  } else {
    pending_[std::size_t(pending_count_++)] = {at_ms, hz};
  }
  last_change_ms_ = at_ms;
  silent_ = false;
}

void ToneTimeline::restart() {
  std::lock_guard lock(mutex_);
  restarted_ = true;
}

void ToneTimeline::drop_pending() {
  std::lock_guard lock(mutex_);
  pending_count_ = 0;
  silent_ = true;
}

bool ToneTimeline::silent() const {
  std::lock_guard lock(mutex_);
  return silent_;
}

double ToneTimeline::last_change_ms() const {
  std::lock_guard lock(mutex_);
  return last_change_ms_;
}

void ToneTimeline::render(SquareTone& tone, float* out, int count, int rate, double now_ms,
                          bool muted) {
  const double ms_per_sample = 1000.0 / rate;
  // Where in this buffer each change due in it begins, and the frequency it sets.
  struct Step {
    int at;
    int hz;
  };
  std::array<Step, kMaxPending> steps{};
  int step_count = 0;
  {
    std::lock_guard lock(mutex_);
    if (restarted_) {
      restarted_ = false;
      played_ = 0;
      tied_ = false;
      settled_ = false;
      last_request_ms_ = std::numeric_limits<double>::infinity();  // the first is no pace
    }
    // A new output often asks for several buffers at once, to fill its own before it plays
    // (a sound server's latency): those are made ahead of the program, which has not yet
    // decided when its tone is to stop. Until the output asks at its own pace, it gets
    // silence, and any tone already made waits to be played whole.
    if (!settled_) {
      settled_ = now_ms - last_request_ms_ >= 0.5 * count * ms_per_sample;
      last_request_ms_ = now_ms;
    }
    // Tied, a change made now falls two buffers on: the next buffer is asked for before it is
    // due, however late that request comes within a buffer's time.
    const bool quiet = pending_count_ == 0 && hz_ == 0 && tone.silent() &&
                       now_ms - last_change_ms_ >= kRetieAfterMs;
    if (!tied_ || quiet) {
      origin_ms_ = now_ms - double(played_ + 2 * std::int64_t(count)) * ms_per_sample;
      tied_ = true;
    }
    int taken = 0;
    int last_at = 0;
    for (; settled_ && taken < pending_count_; ++taken) {
      const Change& c = pending_[std::size_t(taken)];
      double place = (c.at_ms - origin_ms_) / ms_per_sample - double(played_);
      if (place < last_at) {
        // Too late for its place: it sounds now, and the program's clock moves with it. Far
        // too late (an output that took its time to open), it is joined where it has got to.
        if ((last_at - place) * ms_per_sample <= kCatchUpMs) {
          origin_ms_ -= (last_at - place) * ms_per_sample;
        }
        place = last_at;
      }
      if (place >= count) break;
      last_at = std::clamp(int(std::lround(place)), last_at, count);
      steps[std::size_t(step_count++)] = {last_at, c.hz};
    }
    std::copy(pending_.begin() + taken, pending_.begin() + pending_count_, pending_.begin());
    pending_count_ -= taken;
  }

  int done = 0;
  auto play_until = [&](int end) {
    if (end <= done) return;
    tone.render(out + done, end - done, muted ? 0 : hz_);
    done = end;
  };
  for (int i = 0; i < step_count; ++i) {
    play_until(steps[std::size_t(i)].at);
    hz_ = steps[std::size_t(i)].hz;
  }
  play_until(count);
  played_ += count;

  const bool quiet = tone.silent();
  std::lock_guard lock(mutex_);
  silent_ = quiet && pending_count_ == 0;
}

}  // namespace pc::sound
