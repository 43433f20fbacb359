#pragma once

namespace pc {

// One frame per refresh of the display at most: a frame not yet due waits for the wait that
// reaches its time, or for the next chance to show one after it.
class FramePacer {
 public:
  bool due(double now_ms) const { return now_ms >= next_ms_; }
  double next_ms() const { return next_ms_; }
  // A frame went out at `now_ms` on a display refreshing every `interval_ms` (0: a display
  // with no refresh of its own, where every frame is due at once).
  void shown(double now_ms, double interval_ms) { next_ms_ = now_ms + interval_ms; }

 private:
  double next_ms_ = 0.0;
};

}  // namespace pc
