#include "pc/host/sdl/keymap.h"

#include <array>

#include "pc/charset/cp437.h"

namespace pc::sdl {

namespace {

constexpr std::uint8_t kEnterScan = 28;

// Scan codes of the letter keys a..z on the PC keyboard, which Ctrl+letter carries along.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

KeyPress key(std::uint8_t code, std::uint8_t scan) {
  return {KeyPress::Kind::keystroke, Keystroke{code, scan}};
}

KeyPress extended(std::uint8_t scan) {
  return key(0, scan);
}

// The keypad's second meaning, with Num Lock off; with it on, the digits arrive as text.
KeyPress keypad_navigation(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_7:
      return extended(71);
    case SDLK_KP_8:
      return extended(72);
    case SDLK_KP_9:
      return extended(73);
    case SDLK_KP_4:
      return extended(75);
    case SDLK_KP_6:
      return extended(77);
    case SDLK_KP_1:
      return extended(79);
    case SDLK_KP_2:
      return extended(80);
    case SDLK_KP_3:
      return extended(81);
    case SDLK_KP_0:
      return extended(82);
    case SDLK_KP_PERIOD:
      return extended(83);
    default:
      return {};
  }
}

// The letter a key stands for under Ctrl: the layout's letter where it has one, else the
// letter at that position on a US keyboard, as the PC's own keyboard would.
int ctrl_letter(SDL_Keycode sym, SDL_Scancode scancode) {
  if (sym >= SDLK_a && sym <= SDLK_z) return int(sym - SDLK_a);
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return int(scancode - SDL_SCANCODE_A);
  }
  return -1;
}

// The host's chords are Ctrl with the left Alt: Ctrl+letter alone is a control code the program
// may read (Ctrl+M is Enter), Ctrl+Alt+letter is none on our PC, and the right Alt is AltGr on
// many layouts, where Ctrl with it may be how a character is typed.
bool host_chord(std::uint16_t mod) {
  return (mod & KMOD_CTRL) != 0 && (mod & KMOD_LALT) != 0 && (mod & KMOD_MODE) == 0;
}

}  // namespace

KeyPress translate_key(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod) {
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;

  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      if (alt) return {KeyPress::Kind::fullscreen, {}};
      return key(ctrl ? 10 : 13, kEnterScan);
    case SDLK_ESCAPE:
      return key(27, 1);
    case SDLK_BACKSPACE:
      return key(8, 14);
    case SDLK_TAB:
      return key(9, 15);
    case SDLK_UP:
      return extended(72);
    case SDLK_DOWN:
      return extended(80);
    case SDLK_LEFT:
      return extended(75);
    case SDLK_RIGHT:
      return extended(77);
    case SDLK_HOME:
      return extended(71);
    case SDLK_END:
      return extended(79);
    case SDLK_PAGEUP:
      return extended(73);
    case SDLK_PAGEDOWN:
      return extended(81);
    case SDLK_INSERT:
      return extended(82);
    case SDLK_DELETE:
      return extended(83);
    case SDLK_F11:
      return extended(133);
    case SDLK_F12:
      return extended(134);
    case SDLK_PRINTSCREEN:
      // On the PC it never reached the keyboard buffer either: the BIOS printed the screen.
      return {KeyPress::Kind::screenshot, {}};
    default:
      break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return extended(std::uint8_t(59 + (sym - SDLK_F1)));
  if ((mod & KMOD_NUM) == 0) {
    KeyPress k = keypad_navigation(sym);
    if (k.kind != KeyPress::Kind::none) return k;
  }
  if (host_chord(mod)) {
    const int letter = ctrl_letter(sym, scancode);
    // Desktops often keep Print Screen for their own screenshots: this one they leave alone.
    if (letter == 'S' - 'A') return {KeyPress::Kind::screenshot, {}};
    if (letter == 'M' - 'A') return {KeyPress::Kind::mute, {}};
  }
  if (ctrl && !alt && (mod & KMOD_MODE) == 0) {
    int letter = ctrl_letter(sym, scancode);
    if (letter >= 0) return key(std::uint8_t(letter + 1), kLetterScan[std::size_t(letter)]);
  }
  return {};
}

bool text_allowed(std::uint16_t mod) {
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt_gr = (mod & (KMOD_ALT | KMOD_MODE)) != 0;
  return !ctrl || alt_gr;
}

namespace {

// The next character of `s` from `i` on, advancing `i`; U+FFFD for a malformed sequence
// (one byte consumed), so that a stray byte loses only itself.
char32_t next_utf8(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return std::uint8_t(s[k]); };
  const std::uint8_t lead = byte(i);
  int extra;
  char32_t c;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    c = lead & 0x07u;
  } else {
    ++i;
    return U'\uFFFD';
  }
  if (s.size() - i <= std::size_t(extra)) {  // cut short
    ++i;
    return U'\uFFFD';
  }
  for (int k = 1; k <= extra; ++k) {
    const std::uint8_t b = byte(i + std::size_t(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    c = (c << 6) | (b & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  const char32_t smallest = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return U'\uFFFD';
  }
  i += std::size_t(extra) + 1;
  return c;
}

}  // namespace

std::vector<Keystroke> text_keystrokes(std::string_view utf8) {
  std::vector<Keystroke> keys;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = next_utf8(utf8, i);
    const int code = unicode_to_cp437(c);
    // Code 0 would read as the first half of a key without a character.
    if (code > 0 && code < 256) keys.push_back(Keystroke{std::uint8_t(code), 0});
  }
  return keys;
}

}  // namespace pc::sdl
