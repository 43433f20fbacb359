#pragma once

namespace pc {

// One frame per refresh of the display at most: a frame not yet due waits for the wait that
// reaches its time, or for the next chance to show one after it.
class FramePacer {
 public:
  // 0: every frame is due at once (a display with no refresh of its own).
  void set_interval(double ms) { interval_ms_ = ms; }
  bool due(double now_ms) const { return now_ms >= next_ms_; }
  double next_ms() const { return next_ms_; }
  void shown(double now_ms) { next_ms_ = now_ms + interval_ms_; }
  void reset() { next_ms_ = 0.0; }

 private:
  double interval_ms_ = 0.0;
  double next_ms_ = 0.0;
};

}  // namespace pc
