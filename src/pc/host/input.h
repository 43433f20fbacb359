#pragma once

#include <array>
#include <cstdint>

namespace pc {

// One keystroke as the PC's keyboard buffer holds it: the character code, and the scan code
// that getch hands out after a 0 for keys without a character.
struct Keystroke {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
};

// The BIOS keyboard buffer: room for 15 keystrokes; a key typed into a full buffer is lost.
class KeyboardBuffer {
 public:
  static constexpr int capacity = 15;

  bool push(Keystroke k) {
    if (count_ == capacity) return false;
    slots_[(head_ + count_) % capacity] = k;
    ++count_;
    return true;
  }
  bool empty() const { return count_ == 0; }
  int size() const { return count_; }
  Keystroke pop() {
    Keystroke k = slots_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    return k;
  }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<Keystroke, capacity> slots_{};
  int head_ = 0;
  int count_ = 0;
};

// Mouse hardware state as the host last reported it, in screen pixels.
struct MouseState {
  int x = 0;
  int y = 0;
  unsigned buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

// What the host hands to the PC: keys, the mouse, and a count of deliveries so that a poll can
// tell whether anything arrived while it waited.
struct Input {
  KeyboardBuffer keys;
  MouseState mouse;
  std::uint64_t arrivals = 0;
};

}  // namespace pc
