#pragma once

#include <string>

#include "pc/host/input.h"

// A keystroke as tests write it: "97" for a character, "0:72" for a key without one.
inline std::string key_text(pc::Keystroke k) {
  if (k.code != 0) return std::to_string(k.code);
  return "0:" + std::to_string(k.scan);
}

inline std::string keys_text(pc::KeyboardBuffer keys) {
  std::string text;
  while (!keys.empty()) {
    if (!text.empty()) text += ' ';
    text += key_text(keys.pop());
  }
  return text;
}
