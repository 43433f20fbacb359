#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/devices/keyboard.h"

namespace pc::keys {

// A key as a host names it, for the keys that do not type a character: each host maps its own
// key names onto these, and this one mapping turns them into the PC's key codes.
enum class Key {
  none,
  enter,
  keypad_enter,
  escape,
  backspace,
  tab,
  up,
  down,
  left,
  right,
  home,
  end,
  page_up,
  page_down,
  insert,
  del,
  f1,  // f1 + n is F(n+1), up to f12
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  print_screen,
  keypad_0,  // keypad_0 + n is the keypad's digit n
  keypad_1,
  keypad_2,
  keypad_3,
  keypad_4,
  keypad_5,
  keypad_6,
  keypad_7,
  keypad_8,
  keypad_9,
  keypad_period,
};

// The modifiers held at a key press.
struct Modifiers {
  bool ctrl = false;
  bool alt = false;       // either Alt
  bool left_alt = false;  // the left one: the host's chords use only that
  bool alt_gr = false;    // AltGr (right Alt on many layouts), which types characters
  bool num_lock = true;   // the keypad types digits
};

// What one key press means to the PC.
struct KeyPress {
  enum class Kind {
    none,       // nothing, or a character that arrives as text
    keystroke,  // `key` goes into the keyboard buffer
    // The host's own keys, never the program's: the PC's keyboard never sees them.
    fullscreen,  // Alt+Enter
    mute,        // Ctrl+left Alt+M
    screenshot,  // Print Screen, or Ctrl+left Alt+S
    scale,       // Ctrl+left Alt+F: the other way of scaling the screen to the window
  };
  Kind kind = Kind::none;
  Keystroke key{};
};

// A key press as keys: `key` the named key pressed (none for the others), `letter` 0..25 for
// the letter the key stands for (the layout's letter where it has one, else the one at its
// place on a US keyboard, as Ctrl+letter on the PC), -1 for none. Gives Enter, Esc, Backspace,
// Tab, Ctrl+letter, the keys without a character (code 0 and the PC scan code), and the host's
// own keys; characters come as text (text_keystrokes).
KeyPress translate(Key key, int letter, Modifiers mods);

// Whether text typed while these modifiers are held belongs to the program: Ctrl on the PC
// makes control codes (delivered as keys) or nothing, never printable characters.
bool text_allowed(Modifiers mods);

// Typed text as the keyboard layout made it (UTF-8), in PC characters; characters the PC
// character set lacks, and malformed bytes, are dropped.
std::vector<Keystroke> text_keystrokes(std::string_view utf8);

}  // namespace pc::keys
