#pragma once

#include <optional>
#include <string>
#include <utility>

#include "pc/host/host.h"

namespace pc::sdl {

// SDL's video subsystem, on a desktop only: X11, or Wayland where one may be running, or the
// driver SDL_VIDEODRIVER names. Once one has worked it is the one opened again after a close.
class Video {
 public:
  // Starts the subsystem if it is not up; false when no desktop could be reached (the reason is
  // kept, see problem).
  bool start();
  void stop();
  // VGA when a desktop could be reached the first time asked, else none, for good.
  Adapter adapter();

  // Why there is no window, told at the end; empty when there is one.
  const std::string& problem() const { return problem_; }
  void set_problem(std::string problem) { problem_ = std::move(problem); }

 private:
  std::optional<Adapter> adapter_;
  std::string driver_;  // the one that worked, for opening the display again
  bool up_ = false;
  std::string problem_;
};

}  // namespace pc::sdl
