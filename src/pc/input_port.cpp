#include "pc/input_port.h"

#include <algorithm>

#include "pc/host/layout.h"

namespace pc {

void InputPort::key(Keystroke k) {
  keyboard_.type(k);  // a full buffer loses it, as the PC's does
  ++arrivals_;
  ++presses_;
}

void InputPort::pointer(int x, int y) {
  x = clamp_to_screen(x, width_);
  y = clamp_to_screen(y, height_);
  if (x == mouse_.x && y == mouse_.y) return;
  mouse_.x = x;
  mouse_.y = y;
  ++arrivals_;
}

void InputPort::buttons(unsigned down, double now_ms) {
  const unsigned pressed = down & ~down_;
  if (pressed != 0) ++presses_;
  if (pressed != 0 && shortest_press_ms_ > 0.0) {
    held_ |= pressed;
    held_until_ms_ = now_ms + shortest_press_ms_;
  }
  down_ = down;
  update(now_ms);
}

void InputPort::set_screen(int width, int height) {
  width_ = width;
  height_ = height;
}

void InputPort::update(double now_ms) {
  if (held_ != 0 && now_ms >= held_until_ms_) held_ = 0;
  const unsigned shown = down_ | held_;
  if (shown == mouse_.buttons) return;
  mouse_.buttons = shown;
  ++arrivals_;
}

std::optional<double> InputPort::hold_ends_ms() const {
  if (held_ == 0) return std::nullopt;
  return held_until_ms_;
}

double InputPort::pause_ms(double now_ms, double wanted, double quiet_pause) {
  // News since the last pause restarts the quiet period.
  if (arrivals_ != paused_arrivals_) {
    paused_arrivals_ = arrivals_;
    quiet_since_ms_ = now_ms;
  }
  return now_ms - quiet_since_ms_ >= kSettleMs ? std::max(wanted, quiet_pause) : wanted;
}

}  // namespace pc
