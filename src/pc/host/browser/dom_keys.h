#pragma once

#include <string_view>
#include <vector>

#include "pc/host/keyboard/pc_keys.h"

namespace pc::browser {

// A key press as the page sees it (a KeyboardEvent): `key` is what the key means under the
// layout ("Enter", "ArrowUp", "F1", or the character typed), `code` the key's place on the
// keyboard ("KeyA", "Numpad7", ...).
struct DomKey {
  std::string_view key;
  std::string_view code;
  keys::Modifiers mods;
  bool meta = false;  // the system's own key (Windows, Command): shortcuts of the browser's
};

// The key press as PC key codes or as one of the host's own keys, by the one mapping the
// desktop uses too.
keys::KeyPress translate_dom_key(const DomKey& k);

// What the key types as text, in PC characters: the character `key` names, when it is one and
// the modifiers leave it to the program.
std::vector<Keystroke> dom_text(const DomKey& k);

// Whether the browser keeps the key's own action: its shortcuts (with Ctrl, Alt or the system
// key), the function keys (reload, find, fullscreen, the developer tools), Tab's moves of the
// focus, Escape, and every key the PC has no use for. The PC still gets the key; the page
// cancels only the actions of the keys it plays with (typing, scrolling, quick find, going
// back) and of its own keys (Alt+Enter, Ctrl+left Alt+M).
bool browser_keeps(const DomKey& k);

}  // namespace pc::browser
