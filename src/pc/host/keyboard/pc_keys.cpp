#include "pc/host/keyboard/pc_keys.h"

#include <array>

#include "pc/charset/cp437.h"

namespace pc::keys {

namespace {

constexpr std::uint8_t kEnterScan = 28;

// Scan codes of the letter keys a..z on the PC keyboard, which Ctrl+letter carries along.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// The keypad's second meaning, with Num Lock off: Home, Up, PgUp, Left, -, Right, End, Down,
// PgDn, Ins, Del (5 has none).
constexpr std::array<std::uint8_t, 10> kKeypadScan = {82, 79, 80, 81, 75, 0, 77, 71, 72, 73};

KeyPress key(std::uint8_t code, std::uint8_t scan) {
  return {KeyPress::Kind::keystroke, Keystroke{code, scan}};
}

KeyPress extended(std::uint8_t scan) {
  return key(0, scan);
}

// The host's chords are Ctrl with the left Alt: Ctrl+letter alone is a control code the program
// may read (Ctrl+M is Enter), Ctrl+Alt+letter is none on our PC, and the right Alt is AltGr on
// many layouts, where Ctrl with it may be how a character is typed.
bool host_chord(Modifiers mods) {
  return mods.ctrl && mods.left_alt && !mods.alt_gr;
}

}  // namespace

KeyPress translate(Key k, int letter, Modifiers mods) {
  switch (k) {
    case Key::enter:
    case Key::keypad_enter:
      if (mods.alt) return {KeyPress::Kind::fullscreen, {}};
      return key(mods.ctrl ? 10 : 13, kEnterScan);
    case Key::escape:
      return key(27, 1);
    case Key::backspace:
      return key(8, 14);
    case Key::tab:
      return key(9, 15);
    case Key::up:
      return extended(72);
    case Key::down:
      return extended(80);
    case Key::left:
      return extended(75);
    case Key::right:
      return extended(77);
    case Key::home:
      return extended(71);
    case Key::end:
      return extended(79);
    case Key::page_up:
      return extended(73);
    case Key::page_down:
      return extended(81);
    case Key::insert:
      return extended(82);
    case Key::del:
      return extended(83);
    case Key::f11:
      return extended(133);
    case Key::f12:
      return extended(134);
    case Key::print_screen:
      // On the PC it never reached the keyboard buffer either: the BIOS printed the screen.
      return {KeyPress::Kind::screenshot, {}};
    default:
      break;
  }
  if (k >= Key::f1 && k <= Key::f10) return extended(std::uint8_t(59 + (int(k) - int(Key::f1))));
  if (k == Key::keypad_period && !mods.num_lock) return extended(83);
  if (k >= Key::keypad_0 && k <= Key::keypad_9 && !mods.num_lock) {
    const std::uint8_t scan = kKeypadScan[std::size_t(int(k) - int(Key::keypad_0))];
    if (scan != 0) return extended(scan);
  }
  if (letter < 0 || letter >= 26) return {};
  if (host_chord(mods)) {
    // Desktops often keep Print Screen for their own screenshots: this one they leave alone.
    if (letter == 'S' - 'A') return {KeyPress::Kind::screenshot, {}};
    if (letter == 'M' - 'A') return {KeyPress::Kind::mute, {}};
    if (letter == 'F' - 'A') return {KeyPress::Kind::scale, {}};
  }
  if (mods.ctrl && !mods.alt && !mods.alt_gr) {
    return key(std::uint8_t(letter + 1), kLetterScan[std::size_t(letter)]);
  }
  return {};
}

bool text_allowed(Modifiers mods) {
  return !mods.ctrl || mods.alt || mods.alt_gr;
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

}  // namespace pc::keys
