#include "pc/host/virtual/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace pc::virt {

namespace {

// Space and tab can be given only by name or number, since split() cuts the line at them.
const std::map<std::string_view, int> key_names = {
    {"enter", 13}, {"esc", 27}, {"space", 32}, {"backspace", 8}, {"tab", 9}};

const std::map<std::string_view, unsigned> button_names = {
    {"left", 1u}, {"right", 2u}, {"middle", 4u}};

// The whole word must be the number: "12x" fails, and so does a value too large for a long.
bool parse_int(std::string_view s, long& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Beyond this a coordinate is as far off every screen as any other: the pointer is held on the
// screen where it goes (InputPort), so a longer number is taken as this one.
constexpr long kFarOff = 1'000'000;

// A coordinate: a whole number, however long, with a minus sign before a negative one (leading
// zeros allowed, no plus sign), to within kFarOff.
bool parse_coordinate(std::string_view s, int& out) {
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  long n = 0;
  for (const char digit : s) n = std::min(n * 10 + (digit - '0'), kFarOff);
  out = int(negative ? -n : n);
  return true;
}

// Milliseconds with an optional fraction, to whole microseconds.
bool parse_time(std::string_view s, std::int64_t& us) {
  double ms = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
  // The character test refuses forms the parse itself accepts, such as "1e3" and "-0". The upper
  // limit keeps the product below at 1e15 or less, well within 64 bits; "1.5" becomes 1500.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(ms) || ms < 0 ||
      ms > 1e12 || s.find_first_not_of("0123456789.") != std::string_view::npos)
    return false;
  us = std::llround(ms * 1000.0);
  return true;
}

// A key code: decimal 0..255, a key name, or one printable character.
bool parse_key(std::string_view s, int& code) {
  long n = 0;
  // Numbers are tried first, so "5" is code 5; the character 5 has to be written as 53.
  if (parse_int(s, n)) {
    if (n < 0 || n > 255) return false;
    code = int(n);
    return true;
  }
  if (auto it = key_names.find(s); it != key_names.end()) {
    code = it->second;
    return true;
  }
  if (s.size() == 1 && s[0] > 32 && s[0] < 127) {
    code = s[0];
    return true;
  }
  return false;
}

// Runs of blanks make no empty words. The words are views into `line` and last no longer than its
// bytes, so what an event keeps must be copied.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Parses one non-blank line; returns an error message, or an empty string when it is good.
std::string parse_line(std::string_view text, ScriptEvent& e) {
  std::vector<std::string_view> w = split(text);
  if (!parse_time(w[0], e.time_us)) return "bad time " + shown(w[0]);
  if (w.size() < 2) return "missing action after the time";
  std::string_view action = w[1];
  std::size_t args = w.size() - 2;
  if (action == "key") {
    e.kind = ScriptEvent::Kind::key;
    if (args == 0) return "key needs at least one key code";
    bool awaiting_scan = false;
    for (std::size_t i = 2; i < w.size(); ++i) {
      int code = 0;
      if (!parse_key(w[i], code)) return "bad key code " + shown(w[i]);
      // A 0 and the code after it are one key without a character, as the keyboard sends it.
      if (awaiting_scan) {
        e.keys.back().scan = std::uint8_t(code);
        awaiting_scan = false;
        continue;
      }
      e.keys.push_back({std::uint8_t(code), 0});
      awaiting_scan = code == 0;
    }
    return "";
  }
  if (action == "move") {
    e.kind = ScriptEvent::Kind::move;
    if (args != 2 || !parse_coordinate(w[2], e.x) || !parse_coordinate(w[3], e.y))
      return "move needs two whole numbers X Y";
    return "";
  }
  if (action == "down" || action == "up") {
    e.kind = action == "down" ? ScriptEvent::Kind::down : ScriptEvent::Kind::up;
    if (args != 1) return std::string(action) + " needs one button: left, right or middle";
    auto it = button_names.find(w[2]);
    if (it == button_names.end()) return "bad button " + shown(w[2]);
    e.button = it->second;
    return "";
  }
  if (action == "shot") {
    e.kind = ScriptEvent::Kind::shot;
    if (args != 1) return "shot needs one file name";
    // The system would take the name only up to the NUL, and write another file.
    if (w[2].find('\0') != std::string_view::npos)
      return "shot file name " + shown(w[2], kShownPath) + " has a NUL byte";
    e.file = std::string(w[2]);
    return "";
  }
  return "unknown action " + shown(action);
}

}  // namespace

bool ScriptReader::feed(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && !error_) {
    // With part of a line held, a newline at the front ends that line and is no blank one, so this
    // shortcut has to be passed over.
    if (partial_.empty()) {
      // Blank lines are counted a run at a time, and whole blocks of them at once.
      static const std::string newlines(4096, '\n');
      const std::size_t start = pos;
      while (text.size() - pos >= newlines.size() &&
             std::memcmp(text.data() + pos, newlines.data(), newlines.size()) == 0)
        pos += newlines.size();
      while (pos < text.size() && text[pos] == '\n') ++pos;
      // These lines never reach line(), so they are added here to keep later line numbers right.
      line_ += std::int64_t(pos - start);
      if (pos == text.size()) break;
    }
    const std::size_t newline = text.find('\n', pos);
    if (newline == std::string_view::npos) {
      // Copied, because the caller may reuse its buffer for the next chunk, as read_script() does.
      partial_.append(text.substr(pos));
      break;
    }
    if (partial_.empty()) {
      line(text.substr(pos, newline - pos));
    } else {
      partial_.append(text.substr(pos, newline - pos));
      line(partial_);
      partial_.clear();
    }
    pos = newline + 1;
  }
  return !error_;
}

bool ScriptReader::end() {
  if (!error_ && !partial_.empty()) line(partial_);
  partial_.clear();
  if (error_) events_.clear();
  return !error_;
}

void ScriptReader::line(std::string_view text) {
  ++line_;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos || text[first] == '#') return;
  ScriptEvent e;
  e.line = line_;
  std::string message = parse_line(text.substr(first), e);
  // Equal times pass, so several events can share one moment and keep their order in the script.
  if (message.empty() && e.time_us < last_us_) message = "time goes backwards";
  if (!message.empty()) {
    error_ = ScriptError{line_, message};
    events_.clear();
    return;
  }
  last_us_ = e.time_us;
  events_.push_back(std::move(e));
}

std::vector<ScriptEvent> read_script(std::istream& in, std::optional<ScriptError>& error) {
  ScriptReader reader;
  char buffer[1 << 16];
  // The last read usually comes up short and fails, yet has still brought bytes; without the
  // gcount() test the script's tail would be dropped.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    if (!reader.feed(std::string_view(buffer, std::size_t(in.gcount())))) break;
  // Called before the error is fetched, since the last line may be parsed only here and can fail
  // too.
  reader.end();
  error = reader.error();
  return reader.take_events();
}

// Quotes a word for a message, with backslashes and quotes escaped as well, so that the text stays
// unambiguous: a, tab, b shows as 'a\x09b'. `max` counts bytes of the word, not of the result.
std::string shown(std::string_view word, std::size_t max) {
  std::string out = "'";
  const std::size_t n = std::min(word.size(), max);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c < 32 || c > 126 || c == '\\' || c == '\'') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  if (n < word.size()) out += "...";
  return out + "'";
}

}  // namespace pc::virt
