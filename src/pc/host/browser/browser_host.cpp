#include "pc/host/browser/browser_host.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "pc/graphics/palette.h"
#include "pc/host/browser/dom_keys.h"
#include "pc/host/browser/page.h"
#include "pc/host/layout.h"

namespace pc {

namespace {

using browser::dom_text;
using browser::DomKey;
using browser::translate_dom_key;

constexpr const char* kCanvas = "#screen";

// A click, however short, shows its button down for this long, so that a program polling the
// mouse in a loop sees it.
constexpr double kShortestPress = 50.0;

// A poll's pause: after this long with no input at all, the pause is kQuietPause. Input ends a
// pause at once; a short one costs the page a turn of its event loop, and a timer's shortest
// wait is some 4 ms in a browser anyway.
constexpr double kSettleMs = 250.0;
constexpr double kQuietPause = 250.0;

// The PC's colours as the canvas's RGBA words (little-endian: R in the low byte).
const std::array<std::uint32_t, 16> kRgba = [] {
  std::array<std::uint32_t, 16> rgba{};
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const std::uint32_t c = standard_palette[i];
    rgba[i] = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  return rgba;
}();

BrowserHost* host_of(void* data) {
  return static_cast<BrowserHost*>(data);
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void* data) {
  // The browser keeps its own shortcuts (reload, developer tools...) but not keys the PC uses.
  return host_of(data)->key_down(e->key, e->code, e->ctrlKey, e->altKey, e->metaKey);
}

EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent* e, void* data) {
  host_of(data)->key_up(e->code);
  return EM_FALSE;
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* data) {
  double w = 0.0, h = 0.0;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  host_of(data)->mouse(int(e->targetX), int(e->targetY), int(std::lround(w)), int(std::lround(h)),
                       unsigned(e->buttons) & 7u, type == EMSCRIPTEN_EVENT_MOUSEDOWN);
  // A press on the canvas still focuses it (the page's keys go there).
  return EM_FALSE;
}

// Buttons let go anywhere on the page: only the buttons count, the place is kept.
EM_BOOL on_mouse_up_anywhere(int, const EmscriptenMouseEvent* e, void* data) {
  host_of(data)->mouse(-1, -1, 0, 0, unsigned(e->buttons) & 7u, false);
  return EM_FALSE;
}

}  // namespace

BrowserHost::BrowserHost() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, on_key_down);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, on_key_up);
  emscripten_set_mousemove_callback(kCanvas, this, EM_TRUE, on_mouse);
  emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, on_mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE,
                                  on_mouse_up_anywhere);
}

BrowserHost::~BrowserHost() {
  stop_tone();
  emscripten_html5_remove_all_event_listeners();
}

void BrowserHost::ended(int status) {
  stop_tone();
  vellmora_page_ended(status);
}

// --- display ---

bool BrowserHost::open_display(Framebuffer& screen) {
  screen_ = &screen;
  vellmora_page_open(screen.width(), screen.height());
  draw();
  return true;
}

void BrowserHost::close_display() {
  screen_ = nullptr;
}

bool BrowserHost::frame_pending() const {
  return screen_ != nullptr && screen_->changed();
}

void BrowserHost::present() {
  if (!frame_pending() || now_ms() < next_frame_ms_) return;
  draw();
}

void BrowserHost::draw() {
  if (!screen_) return;
  vellmora_page_present(screen_->pixels().data(), screen_->width(), screen_->height(),
                        kRgba.data());
  screen_->mark_presented();
  next_frame_ms_ = now_ms() + frame_interval_ms_;
}

void BrowserHost::set_pointer_visible(bool visible) {
  vellmora_page_cursor(visible ? 1 : 0);
}

// --- input ---

bool BrowserHost::key_down(const char* key, const char* code, bool ctrl, bool alt, bool meta) {
  const std::string_view c = code;
  if (c == "AltLeft") left_alt_ = true;
  if (c == "AltRight") right_alt_ = true;
  const keys::Modifiers mods{
      .ctrl = ctrl,
      .alt = alt,
      .left_alt = alt && left_alt_,
      .alt_gr = alt && right_alt_ && !left_alt_,
      .num_lock = true,  // the page names the keypad's keys by what they do
  };
  const DomKey k{key, code, mods, meta};
  const keys::KeyPress press = translate_dom_key(k);
  switch (press.kind) {
    case keys::KeyPress::Kind::keystroke:
      keys_.push(press.key);  // a full buffer drops it, as the PC's does
      break;
    case keys::KeyPress::Kind::fullscreen:
      vellmora_page_fullscreen();
      return true;
    case keys::KeyPress::Kind::none: {
      const std::vector<Keystroke> typed = dom_text(k);
      if (typed.empty()) return false;
      for (const Keystroke& t : typed) keys_.push(t);
      break;
    }
    default:  // the desktop's mute and screenshot keys: the browser has its own
      return false;
  }
  ++news_;
  vellmora_page_wake();
  return true;
}

void BrowserHost::key_up(const char* code) {
  const std::string_view c = code;
  if (c == "AltLeft") left_alt_ = false;
  if (c == "AltRight") right_alt_ = false;
}

void BrowserHost::mouse(int x_css, int y_css, int css_width, int css_height, unsigned buttons,
                        bool pressed) {
  if (screen_ && css_width > 0 && css_height > 0) {
    const int x = clamp_to_screen(int(std::floor(double(x_css) * screen_->width() / css_width)),
                                  screen_->width());
    const int y = clamp_to_screen(int(std::floor(double(y_css) * screen_->height() / css_height)),
                                  screen_->height());
    if (x != mouse_.x || y != mouse_.y) {
      mouse_.x = x;
      mouse_.y = y;
      mouse_moved_ = true;
    }
  }
  if (pressed) {
    buttons_held_ |= buttons & ~buttons_down_;
    held_until_ms_ = now_ms() + kShortestPress;
  }
  buttons_down_ = buttons;
  ++news_;
  vellmora_page_wake();
}

void BrowserHost::pump(Input& input) {
  while (!keys_.empty()) {
    input.keys.push(keys_.pop());
    ++input.arrivals;
  }
  if (mouse_moved_) {
    input.mouse.x = mouse_.x;
    input.mouse.y = mouse_.y;
    mouse_moved_ = false;
    ++input.arrivals;
  }
  if (buttons_held_ != 0 && now_ms() >= held_until_ms_) buttons_held_ = 0;
  const unsigned buttons = buttons_down_ | buttons_held_;
  if (buttons != input.mouse.buttons) {
    input.mouse.buttons = buttons;
    ++input.arrivals;
  }
}

// --- time ---

double BrowserHost::now_ms() {
  return emscripten_get_now();
}

std::int64_t BrowserHost::calendar_time() {
  return std::int64_t(std::time(nullptr));
}

// One turn of the page's event loop of up to `ms`, cut short by input; a frame or the end of a
// short press falling due wakes it for itself.
void BrowserHost::sleep(double ms) {
  const double now = now_ms();
  if (frame_pending()) ms = std::min(ms, next_frame_ms_ - now);
  if (buttons_held_ != 0) ms = std::min(ms, held_until_ms_ - now);
  vellmora_page_wait(std::max(0.0, ms));
}

void BrowserHost::wait_until(double deadline_ms, Input& input) {
  const std::uint64_t arrived = input.arrivals;
  for (;;) {
    present();
    pump(input);
    if (input.arrivals != arrived) return;
    const double remaining = deadline_ms - now_ms();
    if (remaining <= 0.0) return;
    sleep(remaining);
  }
}

void BrowserHost::idle(double max_ms, Input& input) {
  const double now = now_ms();
  if (news_ != idle_news_) {
    idle_news_ = news_;
    quiet_since_ms_ = now;
  }
  present();
  sleep(now - quiet_since_ms_ >= kSettleMs ? std::max(max_ms, kQuietPause) : max_ms);
  pump(input);
}

// --- speaker ---

void BrowserHost::start_tone(int hz) {
  vellmora_page_tone(hz > 0 ? hz : 0);
}

void BrowserHost::stop_tone() {
  vellmora_page_tone(0);
}

// --- console ---

void BrowserHost::console_write(int, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void BrowserHost::stdout_write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace pc
