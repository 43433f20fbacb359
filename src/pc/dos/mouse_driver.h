#pragma once

#include <cstdint>

namespace pc {

class Host;
struct MouseState;
struct WORDREGS;

// The INT 33h mouse driver: reset, show, hide and read the pointer. Like a real driver it keeps
// a visibility counter: 0 means shown, below 0 hidden; a show never takes it above 0.
class MouseDriver {
 public:
  // Handles one call with the function number in ax. Returns false for functions it does not
  // know, which leave the registers as they were.
  bool call(WORDREGS& r, const MouseState& mouse, Host& host);

  bool visible() const { return counter_ == 0; }

 private:
  void set_counter(int counter, Host& host);

  int counter_ = -1;
};

}  // namespace pc
