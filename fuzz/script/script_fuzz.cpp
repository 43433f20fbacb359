// The script reader on any bytes. A bad script gives an error naming its first bad line, which is
// a line of the input; a good one gives events in time order, from lines of the input, that read
// back the same once written out again. In the regression form, vellmora-sim is also run on every
// bad corpus file: status 2, and the message names the file and the line.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host/virtual/script.h"
#include "support.h"

#ifdef VELLMORA_SIM
#include <sys/wait.h>
#endif

namespace {

using pc::virt::ScriptError;
using pc::virt::ScriptEvent;

std::vector<ScriptEvent> read(const std::string& text, std::optional<ScriptError>& error) {
  std::istringstream in(text);
  return pc::virt::read_script(in, error);
}

// Lines as std::getline sees them: a last line without its newline counts too.
std::int64_t count_lines(const std::string& text) {
  std::int64_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

// Line `n` (from 1) and what comes before it.
std::string line_of(const std::string& text, std::int64_t n, std::string* before) {
  std::size_t start = 0;
  for (std::int64_t i = 1; i < n; ++i) start = text.find('\n', start) + 1;
  if (before) *before = text.substr(0, start);
  const std::size_t end = text.find('\n', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

const char* kind_name(ScriptEvent::Kind kind) {
  switch (kind) {
    case ScriptEvent::Kind::key:
      return "key";
    case ScriptEvent::Kind::move:
      return "move";
    case ScriptEvent::Kind::down:
      return "down";
    case ScriptEvent::Kind::up:
      return "up";
    case ScriptEvent::Kind::shot:
      return "shot";
  }
  return "?";
}

const char* button_name(unsigned bit) {
  return bit == 1 ? "left" : bit == 2 ? "right" : "middle";
}

// The events as a script again. Each line ends in a space, so that a file name's own last CR
// is not taken for the line's end.
std::string write(const std::vector<ScriptEvent>& events) {
  std::string out;
  char buffer[64];
  for (const ScriptEvent& e : events) {
    std::snprintf(buffer, sizeof buffer, "%" PRId64 ".%03" PRId64 " %s", e.time_us / 1000,
                  e.time_us % 1000, kind_name(e.kind));
    out += buffer;
    switch (e.kind) {
      case ScriptEvent::Kind::key:
        for (const pc::Keystroke& k : e.keys) {
          out += " " + std::to_string(k.code);
          if (k.code == 0) out += " " + std::to_string(k.scan);
        }
        break;
      case ScriptEvent::Kind::move:
        out += " " + std::to_string(e.x) + " " + std::to_string(e.y);
        break;
      case ScriptEvent::Kind::down:
      case ScriptEvent::Kind::up:
        out += std::string(" ") + button_name(e.button);
        break;
      case ScriptEvent::Kind::shot:
        out += " " + e.file;
        break;
    }
    out += " \n";
  }
  return out;
}

bool same(const ScriptEvent& a, const ScriptEvent& b) {
  if (a.time_us != b.time_us || a.kind != b.kind || a.keys.size() != b.keys.size() || a.x != b.x ||
      a.y != b.y || a.button != b.button || a.file != b.file)
    return false;
  for (std::size_t i = 0; i < a.keys.size(); ++i)
    if (a.keys[i].code != b.keys[i].code || a.keys[i].scan != b.keys[i].scan) return false;
  return true;
}

void check_event(const ScriptEvent& e) {
  switch (e.kind) {
    case ScriptEvent::Kind::key:
      FUZZ_CHECK(!e.keys.empty(), "line %" PRId64 ": a key event without keys", e.line);
      for (const pc::Keystroke& k : e.keys)
        FUZZ_CHECK(k.code == 0 || k.scan == 0, "line %" PRId64 ": key %d with scan %d", e.line,
                   k.code, k.scan);
      break;
    case ScriptEvent::Kind::move:
      FUZZ_CHECK(e.x >= -1000000 && e.x <= 1000000 && e.y >= -1000000 && e.y <= 1000000,
                 "line %" PRId64 ": move to %d, %d", e.line, e.x, e.y);
      break;
    case ScriptEvent::Kind::down:
    case ScriptEvent::Kind::up:
      FUZZ_CHECK(e.button == 1 || e.button == 2 || e.button == 4, "line %" PRId64 ": button %u",
                 e.line, e.button);
      break;
    case ScriptEvent::Kind::shot:
      FUZZ_CHECK(
          !e.file.empty() && e.file.find_first_of(std::string(" \t\n\0", 4)) == std::string::npos,
          "line %" PRId64 ": shot file '%s'", e.line, e.file.c_str());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::int64_t lines = count_lines(text);
  std::optional<ScriptError> error;
  const std::vector<ScriptEvent> events = read(text, error);

  if (error) {
    FUZZ_CHECK(events.empty(), "%zu events along with an error", events.size());
    FUZZ_CHECK(error->line >= 1 && error->line <= lines, "error on line %" PRId64 " of %" PRId64,
               error->line, lines);
    FUZZ_CHECK(!error->message.empty(), "an error without a message on line %" PRId64, error->line);
    // However long the line, the message shows a bounded part of it (a file name at most as
    // long as a path, each byte escaped), and only printable bytes.
    FUZZ_CHECK(error->message.size() <= 64 + 4 * pc::virt::kShownPath,
               "a message of %zu bytes on line %" PRId64, error->message.size(), error->line);
    for (char c : error->message)
      FUZZ_CHECK(c >= 32 && c < 127, "byte %d in the message on line %" PRId64,
                 static_cast<unsigned char>(c), error->line);
    // It is the first bad line: a line to read, and everything before it reads.
    std::string before;
    std::string bad = line_of(text, error->line, &before);
    if (!bad.empty() && bad.back() == '\r') bad.pop_back();
    const std::size_t first = bad.find_first_not_of(" \t");
    FUZZ_CHECK(first != std::string::npos && bad[first] != '#',
               "error '%s' on line %" PRId64 ", a blank or comment line", error->message.c_str(),
               error->line);
    std::optional<ScriptError> earlier;
    read(before, earlier);
    FUZZ_CHECK(!earlier, "error on line %" PRId64 ", but line %" PRId64 " is bad already",
               error->line, earlier->line);
    return 0;
  }

  std::int64_t last_line = 0;
  std::int64_t last_time = 0;
  for (const ScriptEvent& e : events) {
    FUZZ_CHECK(e.line > last_line && e.line <= lines,
               "event from line %" PRId64 " after line %" PRId64 " of %" PRId64, e.line, last_line,
               lines);
    FUZZ_CHECK(e.time_us >= last_time, "line %" PRId64 " at %" PRId64 " us after %" PRId64 " us",
               e.line, e.time_us, last_time);
    FUZZ_CHECK(e.time_us <= 1'000'000'000'000'000, "line %" PRId64 " at %" PRId64 " us", e.line,
               e.time_us);
    check_event(e);
    last_line = e.line;
    last_time = e.time_us;
  }

  const std::string again = write(events);
  std::optional<ScriptError> error_again;
  const std::vector<ScriptEvent> reread = read(again, error_again);
  FUZZ_CHECK(!error_again, "written out again, line %" PRId64 " is bad: %s", error_again->line,
             error_again->message.c_str());
  FUZZ_CHECK(reread.size() == events.size(), "%zu events read back as %zu", events.size(),
             reread.size());
  for (std::size_t i = 0; i < events.size(); ++i)
    FUZZ_CHECK(same(events[i], reread[i]), "line %" PRId64 " reads back differently, as '%s'",
               events[i].line, line_of(again, std::int64_t(i) + 1, nullptr).c_str());
  return 0;
}

#ifdef VELLMORA_SIM
// vellmora-sim on a bad script file: status 2, and the message names the file and the line.
void regression_check(const std::filesystem::path& file, const std::string& bytes) {
  std::optional<ScriptError> error;
  read(bytes, error);
  if (!error) return;
  const std::string path = file.string();
  FUZZ_CHECK(path.find('\'') == std::string::npos, "a quote in %s", path.c_str());
  const std::string command = std::string("'") + VELLMORA_SIM + "' '" + path + "' 2>&1 >/dev/null";
  std::FILE* sim = popen(command.c_str(), "r");
  FUZZ_CHECK(sim, "cannot run %s", command.c_str());
  std::string output;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, sim)) output.append(buffer, n);
  const int raw = pclose(sim);
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const std::string where = path + ":" + std::to_string(error->line) + ": ";
  FUZZ_CHECK(status == 2, "vellmora-sim gave status %d on %s: %s", status, path.c_str(),
             output.c_str());
  FUZZ_CHECK(output.find(where) != std::string::npos, "vellmora-sim said '%s', not naming %s",
             output.c_str(), where.c_str());
  std::printf("  vellmora-sim: status 2, line %" PRId64 "\n", error->line);
}
#endif
