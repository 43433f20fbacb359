#include "pc/host/virtual/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <string_view>

namespace pc::virt {

namespace {

const std::map<std::string_view, int> key_names = {
    {"enter", 13}, {"esc", 27}, {"space", 32}, {"backspace", 8}, {"tab", 9}};

const std::map<std::string_view, unsigned> button_names = {
    {"left", 1u}, {"right", 2u}, {"middle", 4u}};

bool parse_int(std::string_view s, long& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Milliseconds with an optional fraction, to whole microseconds.
bool parse_time(std::string_view s, std::int64_t& us) {
  double ms = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(ms) || ms < 0 ||
      ms > 1e12 || s.find_first_not_of("0123456789.") != std::string_view::npos)
    return false;
  us = std::llround(ms * 1000.0);
  return true;
}

// A key code: decimal 0..255, a key name, or one printable character.
bool parse_key(std::string_view s, int& code) {
  long n = 0;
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
  if (!parse_time(w[0], e.time_us)) return "bad time '" + std::string(w[0]) + "'";
  if (w.size() < 2) return "missing action after the time";
  std::string_view action = w[1];
  std::size_t args = w.size() - 2;
  if (action == "key") {
    e.kind = ScriptEvent::Kind::key;
    if (args == 0) return "key needs at least one key code";
    bool awaiting_scan = false;
    for (std::size_t i = 2; i < w.size(); ++i) {
      int code = 0;
      if (!parse_key(w[i], code)) return "bad key code '" + std::string(w[i]) + "'";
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
    long x = 0, y = 0;
    if (args != 2 || !parse_int(w[2], x) || !parse_int(w[3], y))
      return "move needs two whole numbers X Y";
    e.x = int(std::clamp(x, -1000000L, 1000000L));
    e.y = int(std::clamp(y, -1000000L, 1000000L));
    return "";
  }
  if (action == "down" || action == "up") {
    e.kind = action == "down" ? ScriptEvent::Kind::down : ScriptEvent::Kind::up;
    if (args != 1) return std::string(action) + " needs one button: left, right or middle";
    auto it = button_names.find(w[2]);
    if (it == button_names.end()) return "bad button '" + std::string(w[2]) + "'";
    e.button = it->second;
    return "";
  }
  if (action == "shot") {
    e.kind = ScriptEvent::Kind::shot;
    if (args != 1) return "shot needs one file name";
    e.file = std::string(w[2]);
    return "";
  }
  return "unknown action '" + std::string(action) + "'";
}

}  // namespace

std::vector<ScriptEvent> read_script(std::istream& in, std::optional<ScriptError>& error) {
  std::vector<ScriptEvent> events;
  std::string text;
  int line = 0;
  std::int64_t last = 0;
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#') continue;
    ScriptEvent e;
    e.line = line;
    std::string message = parse_line(std::string_view(text).substr(first), e);
    if (message.empty() && e.time_us < last) message = "time goes backwards";
    if (!message.empty()) {
      error = ScriptError{line, message};
      return {};
    }
    last = e.time_us;
    events.push_back(std::move(e));
  }
  return events;
}

}  // namespace pc::virt
