/*
 * Turns SDL's key symbols, scancodes and modifier bits into the terms of the PC key mapping in
 * keys::, which makes the decisions. For a key press, the named key and the letter are worked out
 * independently and passed on together with the modifiers. The text check uses the same modifier
 * conversion, so both see one reading of the keyboard. Nothing is kept between calls.
 */
#include "pc/host/sdl/keymap.h"

namespace pc::sdl {

namespace {

using keys::Key;

Key named_key(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
      return Key::enter;
    case SDLK_KP_ENTER:
      return Key::keypad_enter;
    case SDLK_ESCAPE:
      return Key::escape;
    case SDLK_BACKSPACE:
      return Key::backspace;
    case SDLK_TAB:
      return Key::tab;
    case SDLK_UP:
      return Key::up;
    case SDLK_DOWN:
      return Key::down;
    case SDLK_LEFT:
      return Key::left;
    case SDLK_RIGHT:
      return Key::right;
    case SDLK_HOME:
      return Key::home;
    case SDLK_END:
      return Key::end;
    case SDLK_PAGEUP:
      return Key::page_up;
    case SDLK_PAGEDOWN:
      return Key::page_down;
    case SDLK_INSERT:
      return Key::insert;
    case SDLK_DELETE:
      return Key::del;
    case SDLK_F11:
      return Key::f11;
    case SDLK_F12:
      return Key::f12;
    case SDLK_PRINTSCREEN:
      return Key::print_screen;
    case SDLK_KP_0:
      return Key::keypad_0;
    case SDLK_KP_PERIOD:
      return Key::keypad_period;
    default:
      break;
  }
  // These ranges need Key's values to run in the same order as SDL's: SDLK_F3 is two past SDLK_F1,
  // so it gives f1 + 2. F11, F12 and keypad 0 lie outside them and are cases above.
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return Key(int(Key::f1) + int(sym - SDLK_F1));
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return Key(int(Key::keypad_1) + int(sym - SDLK_KP_1));
  return Key::none;
}

// The letter a key stands for under Ctrl: the layout's letter where it has one, else the
// letter at that position on a US keyboard, as the PC's own keyboard would.
int letter_of(SDL_Keycode sym, SDL_Scancode scancode) {
  // The result counts from 0 for A, so C gives 2; -1 means no letter.
  if (sym >= SDLK_a && sym <= SDLK_z) return int(sym - SDLK_a);
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return int(scancode - SDL_SCANCODE_A);
  }
  return -1;
}

}  // namespace

keys::Modifiers modifiers(std::uint16_t mod) {
  // Left Alt sets both alt and left_alt, since KMOD_ALT covers either side; right Alt sets alt
  // alone.
  return {
      .ctrl = (mod & KMOD_CTRL) != 0,
      .alt = (mod & KMOD_ALT) != 0,
      .left_alt = (mod & KMOD_LALT) != 0,
      .alt_gr = (mod & KMOD_MODE) != 0,
      .num_lock = (mod & KMOD_NUM) != 0,
  };
}

KeyPress translate_key(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod) {
  return keys::translate(named_key(sym), letter_of(sym, scancode), modifiers(mod));
}

bool text_allowed(std::uint16_t mod) {
  return keys::text_allowed(modifiers(mod));
}

}  // namespace pc::sdl
