#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "pc/devices/keyboard.h"

namespace pc::term {

// The key at the front of the bytes a terminal sent.
struct DecodedKey {
  std::size_t length = 0;        // bytes it takes; 0 while the key is not complete yet
  std::optional<Keystroke> key;  // none for bytes that make no PC key (unknown sequences)
};

// Decodes one key from the front of `bytes` (not empty) as the PC keyboard would report it:
// characters as their code page 437 code, cursor and function keys as code 0 with the scan
// code. With `more_may_follow`, an escape sequence or UTF-8 character cut short is reported as
// incomplete; otherwise it is taken as it stands, so a lone ESC is the Esc key.
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);

}  // namespace pc::term
