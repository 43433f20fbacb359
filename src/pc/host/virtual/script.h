#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/devices/keyboard.h"

namespace pc::virt {

// One timed input of a script, at `time_us` virtual microseconds from the start.
struct ScriptEvent {
  enum class Kind { key, move, down, up, shot };
  std::int64_t time_us = 0;
  std::int64_t line = 0;
  Kind kind = Kind::key;
  std::vector<Keystroke> keys;  // key
  int x = 0, y = 0;             // move
  unsigned button = 0;          // down, up: the bit of the button
  std::string file;             // shot
};

struct ScriptError {
  std::int64_t line;
  std::string message;
};

// Reads a script as it comes, in pieces of any size: lines "MS ACTION ARGS...", MS in
// non-decreasing order, blank lines and lines starting with # skipped, a CR before a line's end
// ignored. The first bad line stops it: `error` names it, and no events are given.
class ScriptReader {
 public:
  // Takes the next piece of the script; false once a line was bad.
  bool feed(std::string_view text);
  // The script has ended (a last line without its newline counts too); false if a line was bad.
  bool end();

  const std::optional<ScriptError>& error() const { return error_; }
  std::vector<ScriptEvent> take_events() { return std::move(events_); }

 private:
  void line(std::string_view text);

  std::string partial_;  // the start of a line whose end has not come yet
  std::int64_t line_ = 0;
  std::int64_t last_us_ = 0;
  std::vector<ScriptEvent> events_;
  std::optional<ScriptError> error_;
};

// The whole of `in` through a ScriptReader. On the first bad line, `error` names it and the
// result is empty.
std::vector<ScriptEvent> read_script(std::istream& in, std::optional<ScriptError>& error);

// A word as a message shows it: in single quotes, bytes other than printable ASCII as \xNN,
// and a word longer than `max` bytes cut short, ending in "...". Enough of a bad word to tell
// which it was is 40 bytes; a file name is shown whole up to the longest path the system takes.
constexpr std::size_t kShownWord = 40;
constexpr std::size_t kShownPath = 4096;
std::string shown(std::string_view word, std::size_t max = kShownWord);

}  // namespace pc::virt
