#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "pc/devices/keyboard.h"

namespace pc::virt {

// One timed input of a script, at `time_us` virtual microseconds from the start.
struct ScriptEvent {
  enum class Kind { key, move, down, up, shot };
  std::int64_t time_us = 0;
  int line = 0;
  Kind kind = Kind::key;
  std::vector<Keystroke> keys;  // key
  int x = 0, y = 0;             // move
  unsigned button = 0;          // down, up: the bit of the button
  std::string file;             // shot
};

struct ScriptError {
  int line;
  std::string message;
};

// Reads a script: lines "MS ACTION ARGS...", MS in non-decreasing order, blank lines and lines
// starting with # skipped. On the first bad line, `error` names it and the result is empty.
std::vector<ScriptEvent> read_script(std::istream& in, std::optional<ScriptError>& error);

}  // namespace pc::virt
