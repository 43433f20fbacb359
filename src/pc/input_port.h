#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "pc/devices/keyboard.h"

namespace pc {

// The mouse hardware as the PC sees it, in screen pixels.
struct MouseState {
  int x = 0;
  int y = 0;
  unsigned buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

// Where every host's raw input becomes the PC's, by one set of rules:
// - keys go into the BIOS keyboard buffer, which loses them when full;
// - the pointer is held on the screen (a letterboxed window reports the margins too);
// - a click, however short (a touchpad tap comes as press and release at once), shows its
//   button down for a while, so that a program polling the mouse in a loop sees it;
// - every change the program could see counts as news, so that a poll or a wait can tell
//   whether anything arrived;
// - a key or a button press counts again, as what a tone may follow;
// - how long input has been quiet sets how long a poll's pause may be.
class InputPort {
 public:
  // After this long with no news at all, a poll's pause may grow to the host's quiet pause.
  static constexpr double kSettleMs = 250.0;

  // --- what a host reports ---
  void key(Keystroke k);
  // The pointer at (x, y) in screen pixels, on the screen or not.
  void pointer(int x, int y);
  // The buttons held down now, as of `now_ms`; a press among them is shown for a while.
  void buttons(unsigned down, double now_ms);
  // The user asked the program to end (closed its window): it ends with status 0. A host that
  // lost its display ends it too, with a status of failure.
  void quit(int status = 0) {
    quit_ = true;
    quit_status_ = std::max(quit_status_, status);
  }

  // --- set by the PC ---
  void set_screen(int width, int height);
  void set_shortest_press(double ms) { shortest_press_ms_ = ms; }
  // Lets a short click's button go once it has been shown long enough: the buttons shown are
  // those down and those still held.
  void update(double now_ms);

  // --- what the PC reads ---
  Keyboard& keyboard() { return keyboard_; }
  const MouseState& mouse() const { return mouse_; }
  std::uint64_t arrivals() const { return arrivals_; }
  // Keys and button presses so far (not releases, not the pointer's moves).
  std::uint64_t presses() const { return presses_; }
  bool quit_requested() const { return quit_; }
  int quit_status() const { return quit_status_; }
  // When a short click's button is to be let go, if one is held.
  std::optional<double> hold_ends_ms() const;
  // How long a poll's pause should be, from `wanted`: longer once nothing has arrived for
  // kSettleMs (up to `quiet_pause`, the host's; input still ends a pause at once).
  double pause_ms(double now_ms, double wanted, double quiet_pause);

 private:
  Keyboard keyboard_;
  MouseState mouse_;
  std::uint64_t arrivals_ = 0;
  std::uint64_t presses_ = 0;
  bool quit_ = false;
  int quit_status_ = 0;
  int width_ = 640;
  int height_ = 480;
  double shortest_press_ms_ = 0.0;
  unsigned down_ = 0;  // as the host has them
  unsigned held_ = 0;  // pressed lately: shown down a while, even if already let go
  double held_until_ms_ = 0.0;
  std::uint64_t paused_arrivals_ = 0;  // news as of the last pause
  double quiet_since_ms_ = 0.0;
};

}  // namespace pc
