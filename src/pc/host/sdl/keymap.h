#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

#include "pc/host/keyboard/pc_keys.h"

namespace pc::sdl {

using keys::KeyPress;
using keys::text_keystrokes;

// SDL's modifier state as the PC key mapping's.
keys::Modifiers modifiers(std::uint16_t mod);

// A key press that SDL reports as a key rather than as text: Enter, Esc, Backspace, Tab,
// Ctrl+letter, and the keys without a character (code 0 and the PC scan code); or one of the
// host's own keys.
KeyPress translate_key(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod);

// Whether text typed while these modifiers are held belongs to the program.
bool text_allowed(std::uint16_t mod);

}  // namespace pc::sdl
