#include "pc/host/virtual/virtual_host.h"

#include <algorithm>
#include <cmath>

#include "png/png_writer.h"

namespace pc::virt {

namespace {
constexpr std::int64_t kPollCostUs = 10;
}

VirtualHost::VirtualHost(Options options, std::vector<ScriptEvent> script, std::FILE* trace)
    : options_(options),
      script_(std::move(script)),
      trace_(trace),
      limit_us_(std::llround(options.limit_ms * 1000.0)) {}

bool VirtualHost::open_display(Framebuffer& screen) {
  screen_ = &screen;
  return true;
}

void VirtualHost::close_display() {
  if (!screen_) return;
  last_picture_ = *screen_;
  screen_ = nullptr;
}

bool VirtualHost::frame_pending() {
  return screen_ != nullptr && screen_->changed();
}

void VirtualHost::show_frame() {
  if (screen_) screen_->mark_presented();
}

void VirtualHost::set_pointer_visible(bool visible) {
  if (visible == pointer_visible_) return;
  pointer_visible_ = visible;
  trace(visible ? "pointer on" : "pointer off");
}

void VirtualHost::advance_to(std::int64_t us) {
  if (us <= now_us_) return;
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

void VirtualHost::sleep_until(double deadline_ms) {
  std::int64_t target = std::llround(deadline_ms * 1000.0);
  // Input wakes a wait early, exactly when it arrives.
  if (next_ < script_.size()) target = std::min(target, std::max(now_us_, script_[next_].time_us));
  advance_to(target);
}

std::int64_t VirtualHost::calendar_time() {
  return options_.clock + now_us_ / 1000000;
}

void VirtualHost::apply(const ScriptEvent& e, InputPort& input) {
  using Kind = ScriptEvent::Kind;
  if (e.kind == Kind::shot) {
    shoot(e);
    return;
  }
  switch (e.kind) {
    case Kind::key:
      for (Keystroke k : e.keys) input.key(k);
      break;
    case Kind::move:
      input.pointer(e.x, e.y);
      break;
    case Kind::down:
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
  const Framebuffer* picture = screen_ ? screen_ : &last_picture_;
  Framebuffer black(640, 480);
  if (picture->width() == 0) picture = &black;
  if (!png::write_screen(*picture, e.file))
    problems_.push_back("line " + std::to_string(e.line) + ": cannot write " + e.file);
}

void VirtualHost::finish() {
  while (next_ < script_.size()) {
    const ScriptEvent& e = script_[next_++];
    if (e.kind == ScriptEvent::Kind::shot) shoot(e);
  }
}

void VirtualHost::start_tone(int hz) {
  stop_tone();
  tones_.push_back({hz, now_ms(), -1.0});
}

void VirtualHost::stop_tone() {
  if (!tones_.empty() && tones_.back().end_ms < 0) tones_.back().end_ms = now_ms();
}

void VirtualHost::console_clear() {}

void VirtualHost::console_write(int colour, std::string_view text) {
  trace("console " + std::to_string(colour) + " " + quoted(text));
}

void VirtualHost::stdout_write(std::string_view text) {
  trace("stdout " + quoted(text));
}

void VirtualHost::trace(std::string_view event) {
  if (!trace_) return;
  std::fprintf(trace_, "%.3f %.*s\n", now_ms(), int(event.size()), event.data());
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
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
