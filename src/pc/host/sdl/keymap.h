#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/host/input.h"

namespace pc::sdl {

// What one key press on the desktop means to the PC.
struct KeyPress {
  enum class Kind {
    none,       // nothing, or a character that arrives as text
    keystroke,  // `key` goes into the keyboard buffer
    // The host's own keys, never the program's: the PC's keyboard never sees them.
    fullscreen,  // Alt+Enter
    mute,        // Ctrl+Alt+M
    screenshot,  // Print Screen, or Ctrl+Alt+S
  };
  Kind kind = Kind::none;
  Keystroke key{};
};

// A key press that SDL reports as a key rather than as text: Enter, Esc, Backspace, Tab,
// Ctrl+letter, and the keys without a character (code 0 and the PC scan code); or one of the
// host's own keys.
KeyPress translate_key(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod);

// Whether text typed while these modifiers are held belongs to the program: Ctrl on the PC
// makes control codes (delivered as keys) or nothing, never printable characters.
bool text_allowed(std::uint16_t mod);

// Typed text as the keyboard layout made it (UTF-8), in PC characters; characters the PC
// character set lacks, and malformed bytes, are dropped.
std::vector<Keystroke> text_keystrokes(std::string_view utf8);

}  // namespace pc::sdl
