#include "pc/host/sound/tone_timeline.h"

#include <algorithm>
#include <cmath>

namespace pc::sound {

void ToneTimeline::change(double at_ms, int hz) {
  std::lock_guard lock(mutex_);
  // A program switching the speaker faster than the output takes the changes in: what it
  // set last is what it meant to sound now.
  if (pending_count_ == kMaxPending) {
    pending_[kMaxPending - 1].hz = hz;
  } else {
    pending_[std::size_t(pending_count_++)] = {at_ms, hz};
  }
  silent_ = false;
}

bool ToneTimeline::silent() const {
  std::lock_guard lock(mutex_);
  return silent_;
}

void ToneTimeline::render(SquareTone& tone, float* out, int count, int rate, double now_ms,
                          bool muted) {
  std::array<Change, kMaxPending> due{};
  int due_count = 0;
  {
    std::lock_guard lock(mutex_);
    while (due_count < pending_count_ && pending_[std::size_t(due_count)].at_ms <= now_ms) {
      due[std::size_t(due_count)] = pending_[std::size_t(due_count)];
      ++due_count;
    }
    std::copy(pending_.begin() + due_count, pending_.begin() + pending_count_, pending_.begin());
    pending_count_ -= due_count;
  }

  // This buffer stands for the time since the last one was asked for. A late request (the
  // output thread held up) squeezes that time into the buffer, so no change falls off its end.
  const double buffer_ms = 1000.0 * count / rate;
  const double from_ms = last_ms_ < 0.0 ? now_ms - buffer_ms : last_ms_;
  const double span_ms = std::max(now_ms - from_ms, buffer_ms);
  last_ms_ = now_ms;

  int done = 0;
  auto play_until = [&](int end) {
    if (end <= done) return;
    tone.render(out + done, end - done, muted ? 0 : hz_);
    done = end;
  };
  for (int i = 0; i < due_count; ++i) {
    const Change& c = due[std::size_t(i)];
    const double place = (c.at_ms - from_ms) / span_ms * count;
    play_until(std::clamp(int(std::lround(place)), 0, count));
    hz_ = c.hz;
  }
  play_until(count);

  const bool quiet = tone.silent();
  std::lock_guard lock(mutex_);
  silent_ = quiet && pending_count_ == 0;
}

}  // namespace pc::sound
