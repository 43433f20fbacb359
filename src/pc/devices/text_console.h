#pragma once

namespace pc {

// The text console's state: the colour that cprintf writes in (textcolor's), light grey at
// start as on the PC.
class TextConsole {
 public:
  int colour() const { return colour_; }
  void set_colour(int colour) { colour_ = colour & 15; }

 private:
  int colour_ = 7;
};

}  // namespace pc
