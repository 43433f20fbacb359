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

// The keyboard as the BIOS keeps it: a buffer of 15 keystrokes, where a key typed into a full
// buffer is lost, and the second half of a key without a character, which the next read of a
// character code hands out.
class Keyboard {
 public:
  static constexpr int kCapacity = 15;

  // A key typed; false when the buffer was full and the key is lost.
  bool type(Keystroke k) {
    if (count_ == kCapacity) return false;
    slots_[(head_ + count_) % kCapacity] = k;
    ++count_;
    return true;
  }
  // Keystrokes waiting in the buffer.
  int size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // A scan code is owed: the last keystroke read had no character.
  bool pending() const { return pending_scan_ >= 0; }
  // Whether a read of a character code would return at once.
  bool ready() const { return pending() || !empty(); }
  // The next character code: a keystroke's, or the scan code owed after a 0. Only when ready.
  int read() {
    if (pending_scan_ >= 0) {
      const int scan = pending_scan_;
      pending_scan_ = -1;
      return scan;
    }
    const Keystroke k = slots_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    if (k.code == 0) pending_scan_ = k.scan;
    return k.code;
  }

 private:
  std::array<Keystroke, kCapacity> slots_{};
  int head_ = 0;
  int count_ = 0;
  int pending_scan_ = -1;
};

}  // namespace pc
