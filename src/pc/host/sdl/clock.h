#pragma once

#include <chrono>

namespace pc::sdl {

// The desktop host's clock: milliseconds since the host began, and the same moments as the
// steady clock's time points for the sound output's thread.
class Clock {
 public:
  double now_ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch_)
        .count();
  }

  std::chrono::steady_clock::time_point time_point(double ms) const {
    return epoch_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double, std::milli>(ms));
  }

 private:
  const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

}  // namespace pc::sdl
