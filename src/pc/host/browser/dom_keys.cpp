#include "pc/host/browser/dom_keys.h"

#include <array>
#include <utility>

namespace pc::browser {

namespace {

using keys::Key;

// The page names the keypad's keys by what they do: with Num Lock off, keypad 7 is "Home".
constexpr std::array<std::pair<std::string_view, Key>, 18> kNamed = {{
    {"Enter", Key::enter},
    {"Escape", Key::escape},
    {"Backspace", Key::backspace},
    {"Tab", Key::tab},
    {"ArrowUp", Key::up},
    {"ArrowDown", Key::down},
    {"ArrowLeft", Key::left},
    {"ArrowRight", Key::right},
    {"Home", Key::home},
    {"End", Key::end},
    {"PageUp", Key::page_up},
    {"PageDown", Key::page_down},
    {"Insert", Key::insert},
    {"Delete", Key::del},
    {"PrintScreen", Key::print_screen},
    // Older browsers' names.
    {"Esc", Key::escape},
    {"Up", Key::up},
    {"Down", Key::down},
}};

Key named_key(std::string_view key, std::string_view code) {
  for (const auto& [name, k] : kNamed) {
    if (key == name) return k == Key::enter && code == "NumpadEnter" ? Key::keypad_enter : k;
  }
  // F1..F12.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return Key::none;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return Key(int(Key::f1) + n - 1);
  }
  return Key::none;
}

// The letter under Ctrl: the layout's, else the one at the key's place on a US keyboard.
int letter_of(std::string_view key, std::string_view code) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
  }
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return code[3] - 'A';
  }
  return -1;
}

// One character, not a name like "Shift" or "Dead": a single UTF-8 sequence.
bool one_character(std::string_view key) {
  if (key.empty()) return false;
  const auto lead = static_cast<unsigned char>(key[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return key.size() == length;
}

}  // namespace

keys::KeyPress translate_dom_key(const DomKey& k) {
  if (k.meta) return {};
  return keys::translate(named_key(k.key, k.code), letter_of(k.key, k.code), k.mods);
}

std::vector<Keystroke> dom_text(const DomKey& k) {
  if (k.meta || !one_character(k.key) || !keys::text_allowed(k.mods)) return {};
  if (translate_dom_key(k).kind != keys::KeyPress::Kind::none) return {};
  return keys::text_keystrokes(k.key);
}

bool browser_keeps(const DomKey& k) {
  using Kind = keys::KeyPress::Kind;
  const Kind kind = translate_dom_key(k).kind;
  if (kind == Kind::fullscreen || kind == Kind::mute) return false;
  if (k.meta) return true;
  // AltGr types characters; on some systems it comes as Ctrl+Alt.
  if (k.mods.alt_gr) return false;
  if (k.mods.ctrl || k.mods.alt) return true;
  const Key named = named_key(k.key, k.code);
  if (named == Key::tab || named == Key::escape || named == Key::print_screen) return true;
  if (int(named) >= int(Key::f1) && int(named) <= int(Key::f12)) return true;
  return kind != Kind::keystroke && dom_text(k).empty();
}

}  // namespace pc::browser
