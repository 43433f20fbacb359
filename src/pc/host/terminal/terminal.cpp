#include "pc/host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "pc/charset/cp437.h"
#include "pc/host/terminal/exit_guard.h"
#include "pc/host/terminal/key_decoder.h"

namespace pc {
namespace {

// The rest of an escape sequence comes in the same write as its ESC; this only bridges a split
// read. An ESC with nothing after it for this long is the Esc key.
constexpr int kEscapeWaitMs = 20;

// How long a wait for a key sleeps at most while the terminal is not ours to read.
constexpr int kNotOursStepMs = 50;

// Index: one row down in the same column, scrolling at the bottom.
constexpr std::string_view kIndex = "\033D";
// The PC wraps as soon as the last column is written; terminals wait for the next character.
constexpr std::string_view kWrap = "\r\033D";

// The console colours in PC order, as ANSI foreground codes.
constexpr std::array<int, 16> kForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                             90, 94, 92, 96, 91, 95, 93, 97};

void append_utf8(std::string& out, char32_t c) {
  auto byte = [&out](char32_t v) { out.push_back(static_cast<char>(v)); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xc0 | (c >> 6));
    byte(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    byte(0xe0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3f));
    byte(0x80 | (c & 0x3f));
  } else {
    byte(0xf0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3f));
    byte(0x80 | ((c >> 6) & 0x3f));
    byte(0x80 | (c & 0x3f));
  }
}

// What a code page 437 byte shows. Code 0 is a blank cell on the PC.
char32_t glyph(unsigned char c) {
  if (c == 0) return U' ';
  if (c >= 0x20 && c < 0x7f) return c;
  return cp437_to_unicode(c);
}

bool same_terminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

// Our own descriptor for the terminal on `fd`, able to read and write whichever way `fd` was
// opened, and untouched when the program redirects its standard streams.
int own_descriptor(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (const char* name = ttyname(fd)) {
    const int reopened = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (reopened >= 0) return reopened;
  }
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

int open_terminal() {
  for (int fd : {STDIN_FILENO, STDERR_FILENO, STDOUT_FILENO}) {
    if (isatty(fd)) return own_descriptor(fd);
  }
  return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

struct Terminal::State {
  term::Restorer restorer;       // holds the descriptor, -1 without a terminal
  bool stdout_here = false;      // standard output is this terminal: it moves our cursor
  bool stderr_here = false;      // and standard error
  bool stderr_mid_line = false;  // without a terminal: console text left standard error in a row
  bool stdout_onlcr = true;      // and its "\n" comes out as CR LF
  int colour = -1;               // the colour last sent, -1 for the terminal's own
  int column = 0;                // 0-based; equal to the width while the terminal holds a wrap back
  std::string unread;            // bytes read that do not make a whole key yet

  int fd() const { return restorer.fd; }
  bool present() const { return restorer.fd >= 0; }

  int width() const {
    winsize ws{};
    if (ioctl(fd(), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
  }

  bool enter_raw() { return restorer.enter_raw(); }

  // Waits up to `timeout_ms` (negative: for ever) for input; false on timeout. A terminal that
  // hung up is given up, so that a wait for a key cannot turn into a busy loop.
  bool wait_readable(int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      pollfd p{fd(), POLLIN, 0};
      int wait = -1;
      if (timeout_ms >= 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
      }
      const int n = poll(&p, 1, wait);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        lose_terminal();
        return false;
      }
      return true;
    }
  }

  // Appends what can be read now to `unread`; true if anything came. Each read waits for
  // nothing in our raw mode; asking first keeps it so in any other (a line mode put back by
  // someone else would have it wait for a whole line).
  bool read_available() {
    bool any = false;
    char buffer[256];
    for (;;) {
      pollfd p{fd(), POLLIN, 0};
      const int ready = poll(&p, 1, 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || !(p.revents & POLLIN)) return any;
      const ssize_t n = read(fd(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return any;
      unread.append(buffer, static_cast<std::size_t>(n));
      any = true;
    }
  }

  void lose_terminal() {
    restorer.restore();
    term::unguard(restorer);
    close(restorer.fd);
    restorer.fd = -1;
    stdout_here = false;
  }

  // Standard output went to this terminal: follow its cursor, wrapping late as terminals do.
  void follow_stdout(std::string_view text) {
    const int w = width();
    for (const unsigned char c : text) {
      if (c == '\n') {
        if (stdout_onlcr) column = 0;
      } else if (c == '\r') {
        column = 0;
      } else if (c == '\b') {
        if (column > 0) column = std::min(column, w - 1) - 1;
      } else if (c == '\t') {
        column = std::min((column / 8 + 1) * 8, w - 1);
      } else if (c >= 0x20 && c != 0x7f && (c & 0xc0) != 0x80) {  // one cell per character
        if (column >= w) column = 0;
        ++column;
      }
    }
  }
};

Terminal::Terminal() : state_(new State) {
  State& s = *state_;
  s.restorer.fd = open_terminal();
  if (!s.present()) return;
  s.stdout_here = isatty(STDOUT_FILENO) && same_terminal(STDOUT_FILENO, s.fd());
  s.stderr_here = isatty(STDERR_FILENO) && same_terminal(STDERR_FILENO, s.fd());
  termios t{};
  if (tcgetattr(s.fd(), &t) == 0) s.stdout_onlcr = (t.c_oflag & OPOST) && (t.c_oflag & ONLCR);
  term::guard(s.restorer);
}

Terminal::~Terminal() {
  restore();
  if (state_->present()) {
    term::unguard(state_->restorer);
    close(state_->fd());
  }
  delete state_;
}

bool Terminal::present() const {
  return state_->present();
}

void Terminal::clear() {
  State& s = *state_;
  if (!s.present()) return;
  term::write_fully(s.fd(), "\x1b[H\x1b[2J");
  s.column = 0;
}

void Terminal::write_console(int colour, std::string_view cp437_text) {
  State& s = *state_;
  std::string out;
  if (!s.present()) {
    for (const unsigned char c : cp437_text) {
      if (c == '\n' || c == '\r') {
        out.push_back(static_cast<char>(c));
      } else if (c != '\a' && c != '\b') {
        append_utf8(out, glyph(c));
      }
    }
    if (!out.empty()) s.stderr_mid_line = out.back() != '\n' && out.back() != '\r';
    term::write_fully(STDERR_FILENO, out);
    return;
  }
  if (cp437_text.empty()) return;
  colour &= 15;
  if (colour != s.colour || !s.restorer.coloured) {  // a stop put the terminal's own back
    out += "\x1b[" + std::to_string(kForeground[colour]) + "m";
    s.colour = colour;
    s.restorer.coloured = true;
  }
  const int w = s.width();
  for (const unsigned char c : cp437_text) {
    switch (c) {
      case '\n':
        out += kIndex;
        s.column = std::min(s.column, w - 1);
        continue;
      case '\r':
        out += '\r';
        s.column = 0;
        continue;
      case '\a':
        out += '\a';
        continue;
      case '\b':
        if (s.column > 0) {
          out += '\b';
          s.column = std::min(s.column, w - 1) - 1;
        }
        continue;
      default:
        break;
    }
    if (s.column >= w) {  // standard output left the terminal with a wrap pending
      out += kWrap;
      s.column = 0;
    }
    append_utf8(out, glyph(c));
    if (++s.column == w) {
      out += kWrap;
      s.column = 0;
    }
  }
  term::write_fully(s.fd(), out);
}

void Terminal::write_stdout(std::string_view text) {
  State& s = *state_;
  term::write_fully(STDOUT_FILENO, text);
  if (s.stdout_here) s.follow_stdout(text);
}

void Terminal::read_keys(std::vector<Keystroke>& keys) {
  State& s = *state_;
  if (!s.present() || !s.enter_raw()) return;
  s.read_available();
  while (!s.unread.empty()) {
    term::DecodedKey d = term::decode_key(s.unread, true);
    if (d.length == 0) {
      if (s.wait_readable(kEscapeWaitMs) && s.read_available()) continue;
      if (!s.present()) return;
      d = term::decode_key(s.unread, false);
    }
    if (d.key) keys.push_back(*d.key);
    s.unread.erase(0, d.length);
  }
}

bool Terminal::wait_for_key(double timeout_ms) {
  State& s = *state_;
  if (!s.present()) return false;
  const int ms = timeout_ms < 0 ? -1 : static_cast<int>(std::min(std::ceil(timeout_ms), 2.0e9));
  if (!s.enter_raw()) {
    // Continued in the background: no key comes to us until fg, which takes the terminal again
    // (SIGCONT); look again now and then rather than wait on a terminal that is not ours.
    poll(nullptr, 0, ms < 0 ? kNotOursStepMs : std::min(ms, kNotOursStepMs));
    return false;
  }
  if (!s.unread.empty()) return true;
  return s.wait_readable(ms);
}

void Terminal::write_stderr_line(std::string_view text) {
  State& s = *state_;
  std::string line;
  if (s.present() && s.stderr_here && s.column != 0) term::write_fully(s.fd(), "\r\n");
  if (!s.present() && s.stderr_mid_line) line = "\n";
  s.column = 0;
  s.stderr_mid_line = false;
  line += text;
  line += '\n';
  term::write_fully(STDERR_FILENO, line);
}

void Terminal::restore() {
  State& s = *state_;
  if (!s.present()) return;
  s.restorer.restore();
  s.colour = -1;
}

}  // namespace pc
