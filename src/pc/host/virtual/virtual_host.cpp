#include "pc/host/virtual/virtual_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "png/png_writer.h"

namespace pc::virt {

namespace {

constexpr std::int64_t kPollCostUs = 10;

// Why a shot may not be written to `path`, or an empty text when it may. A shot writes a
// regular file: a FIFO with no reader would hold the run up for ever, and a device (/dev/full)
// is no picture. The file is made here when it is missing, as writing it would.
std::string refusal(const std::string& path) {
  // O_NONBLOCK makes a FIFO without a reader fail at once with ENXIO instead of blocking. There is
  // no O_TRUNC, so the check leaves an existing file's contents alone.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENXIO ? "not a regular file" : std::strerror(errno);
  struct stat st {};
  // A device, or a FIFO that does have a reader, opens without error and is only told apart here.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? "" : "not a regular file";
}

}  // namespace

VirtualHost::VirtualHost(Options options, std::vector<ScriptEvent> script, std::FILE* trace)
    : options_(options),
      script_(std::move(script)),
      trace_(trace),
      limit_us_(std::llround(options.limit_ms * 1000.0)) {
  // A script of move, shot, key, shot gives input_end_ 3 and shot_end_ 4; a kind that never occurs
  // leaves its end at 0.
  for (std::size_t i = 0; i < script_.size(); ++i)
    (script_[i].kind == ScriptEvent::Kind::shot ? shot_end_ : input_end_) = i + 1;
}

bool VirtualHost::open_display(Framebuffer& screen) {
  busy();
  screen_ = &screen;
  return true;
}

void VirtualHost::close_display() {
  busy();
  if (!screen_) return;
  // The copy is made only if a shot is still to come, and before the pointer to the caller's
  // screen is dropped.
  if (next_ < shot_end_) last_picture_ = *screen_;
  screen_ = nullptr;
}

bool VirtualHost::frame_pending() {
  // A changed screen counts as activity until show_frame marks it presented, so a program still
  // drawing is not taken as settled.
  if (screen_ == nullptr || !screen_->changed()) return false;
  busy();
  return true;
}

void VirtualHost::show_frame() {
  if (screen_) screen_->mark_presented();
}

void VirtualHost::set_pointer_visible(bool visible) {
  if (visible == pointer_visible_) return;
  busy();
  pointer_visible_ = visible;
  trace(visible ? "pointer on" : "pointer off");
}

void VirtualHost::advance_to(std::int64_t us) {
  if (us <= now_us_) return;
  // Reaching the limit exactly is allowed. Past it, the clock is set to the limit before the
  // throw, so later readings show that time.
  if (us > limit_us_) {
    now_us_ = limit_us_;
    throw LimitReached{};
  }
  now_us_ = us;
}

void VirtualHost::poll_tick() {
  advance_to(now_us_ + kPollCostUs);
}

void VirtualHost::pump(InputPort& input) {
  while (next_ < script_.size() && script_[next_].time_us <= now_us_)
    apply(script_[next_++], input);
}

std::optional<double> VirtualHost::next_event_ms() const {
  if (next_ >= script_.size()) return std::nullopt;
  return double(script_[next_].time_us) / 1000.0;
}

bool VirtualHost::settle() {
  // False makes sleep_until carry on as an ordinary wait.
  if (input_left()) return false;
  // Waiting for input that will never come.
  advance_to(next_ < script_.size() ? script_[next_].time_us : limit_us_ + 1);
  return true;
}

void VirtualHost::sleep_until(double deadline_ms) {
  // The count stops at settled_waits, so it cannot overflow; at 1000, the thousandth quiet wait in
  // a row is the first to try settle.
  if (quiet_ < options_.settled_waits) ++quiet_;
  if (quiet_ >= options_.settled_waits && settle()) return;
  std::int64_t target = std::llround(deadline_ms * 1000.0);
  // Input wakes a wait early, exactly when it arrives.
  if (next_ < script_.size()) target = std::min(target, std::max(now_us_, script_[next_].time_us));
  // An event already overdue makes the target the present time, so the clock stays put and the
  // next pump delivers the event.
  advance_to(target);
}

std::int64_t VirtualHost::calendar_time() {
  busy();
  return options_.clock + now_us_ / 1000000;
}

void VirtualHost::apply(const ScriptEvent& e, InputPort& input) {
  using Kind = ScriptEvent::Kind;
  // A shot is nothing the program can notice, so it leaves the quiet count alone.
  if (e.kind == Kind::shot) {
    shoot(e);
    return;
  }
  busy();
  switch (e.kind) {
    case Kind::key:
      for (Keystroke k : e.keys) input.key(k);
      break;
    case Kind::move:
      input.pointer(e.x, e.y);
      break;
    case Kind::down:
      // The script names changes, the port wants the whole set: down 1, then down 2 gives 3, and
      // up 1 leaves 2.
      buttons_ |= e.button;
      input.buttons(buttons_, now_ms());
      break;
    case Kind::up:
      buttons_ &= ~e.button;
      input.buttons(buttons_, now_ms());
      break;
    case Kind::shot:
      break;
  }
}

void VirtualHost::shoot(const ScriptEvent& e) {
  // With the display closed, the picture saved at closing stands in; one of width 0 is replaced by
  // a black screen.
  const Framebuffer* picture = screen_ ? screen_ : &last_picture_;
  Framebuffer black(640, 480);
  if (picture->width() == 0) picture = &black;
  std::string why = refusal(e.file);
  if (why.empty() && !png::write_screen(*picture, e.file))
    why = errno != 0 ? std::strerror(errno) : "the picture could not be encoded";
  // A failed shot is only noted, and the run goes on.
  if (!why.empty())
    problems_.push_back("line " + std::to_string(e.line) + ": cannot write shot " +
                        shown(e.file, kShownPath) + ": " + why);
}

void VirtualHost::finish() {
  while (next_ < script_.size()) {
    // Input left over is passed by, since no program remains to take it.
    const ScriptEvent& e = script_[next_++];
    if (e.kind == ScriptEvent::Kind::shot) shoot(e);
  }
}

void VirtualHost::start_tone(int hz, double at_ms) {
  stop_tone(at_ms);
  busy();
  tones_.push_back({hz, at_ms, -1.0});
}

void VirtualHost::stop_tone(double at_ms) {
  busy();
  if (!tones_.empty() && tones_.back().end_ms < 0) tones_.back().end_ms = at_ms;
}

void VirtualHost::console_clear() {
  busy();
}

void VirtualHost::console_write(int colour, std::string_view text) {
  trace("console " + std::to_string(colour) + " " + quoted(text));
}

void VirtualHost::stdout_write(std::string_view text) {
  trace("stdout " + quoted(text));
}

void VirtualHost::trace(std::string_view event) {
  busy();
  if (!trace_) return;
  // The length is passed because a string_view need not end in a zero. Only the first failure is
  // kept, with EIO where errno is 0, as 0 means no error.
  if (std::fprintf(trace_, "%.3f %.*s\n", now_ms(), int(event.size()), event.data()) < 0 &&
      trace_error_ == 0)
    trace_error_ = errno != 0 ? errno : EIO;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Unsigned, so that bytes from 128 up compare as above 126 and print as two hex digits; byte 7
    // becomes \x07.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 32 || c > 126) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace pc::virt
