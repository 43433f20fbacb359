#pragma once

#include <string>
#include <vector>

#include "pc/devices/keyboard.h"

// A keystroke as tests write it: "97" for a character, "0:72" for a key without one.
inline std::string key_text(pc::Keystroke k) {
  if (k.code != 0) return std::to_string(k.code);
  return "0:" + std::to_string(k.scan);
}

inline std::string keys_text(const std::vector<pc::Keystroke>& keys) {
  std::string text;
  for (const pc::Keystroke k : keys) {
    if (!text.empty()) text += ' ';
    text += key_text(k);
  }
  return text;
}
