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

// A click on the page, however short, is shown down at least this long.
constexpr double kShortestPress = 50.0;

// A poll's pause once input has been quiet a while. Input ends a pause at once; a short one
// costs the page a turn of its event loop, and a timer's shortest wait is some 4 ms in a
// browser anyway.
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

EM_BOOL on_mouse(int, const EmscriptenMouseEvent* e, void* data) {
  double w = 0.0, h = 0.0;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  host_of(data)->mouse(int(e->targetX), int(e->targetY), int(std::lround(w)), int(std::lround(h)),
                       unsigned(e->buttons) & 7u);
  // A press on the canvas still focuses it (the page's keys go there).
  return EM_FALSE;
}

// Buttons let go anywhere on the page: only the buttons count, the place is kept.
EM_BOOL on_mouse_up_anywhere(int, const EmscriptenMouseEvent* e, void* data) {
  host_of(data)->mouse(-1, -1, 0, 0, unsigned(e->buttons) & 7u);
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
  show_frame();
  return true;
}

void BrowserHost::close_display() {
  screen_ = nullptr;
}

bool BrowserHost::frame_pending() {
  return screen_ != nullptr && screen_->changed();
}

void BrowserHost::show_frame() {
  if (!screen_) return;
  vellmora_page_present(screen_->pixels().data(), screen_->width(), screen_->height(),
                        kRgba.data());
  screen_->mark_presented();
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
      arrived({.kind = Event::Kind::key, .key = press.key});
      break;
    case keys::KeyPress::Kind::fullscreen:
      vellmora_page_fullscreen();
      return true;
    case keys::KeyPress::Kind::none: {
      const std::vector<Keystroke> typed = dom_text(k);
      if (typed.empty()) return false;
      for (const Keystroke& t : typed) arrived({.kind = Event::Kind::key, .key = t});
      break;
    }
    default:  // the desktop's mute and screenshot keys: the browser has its own
      return false;
  }
  return true;
}

void BrowserHost::key_up(const char* code) {
  const std::string_view c = code;
  if (c == "AltLeft") left_alt_ = false;
  if (c == "AltRight") right_alt_ = false;
}

void BrowserHost::mouse(int x_css, int y_css, int css_width, int css_height, unsigned buttons) {
  const double now = now_ms();
  if (screen_ && css_width > 0 && css_height > 0) {
    arrived({.kind = Event::Kind::pointer,
             .x = int(std::floor(double(x_css) * screen_->width() / css_width)),
             .y = int(std::floor(double(y_css) * screen_->height() / css_height)),
             .at_ms = now});
  }
  arrived({.kind = Event::Kind::buttons, .buttons = buttons, .at_ms = now});
}

// Input is kept for the next pump, and ends the page's wait at once.
void BrowserHost::arrived(const Event& e) {
  events_.push_back(e);
  vellmora_page_wake();
}

void BrowserHost::pump(InputPort& input) {
  for (const Event& e : events_) {
    switch (e.kind) {
      case Event::Kind::key:
        input.key(e.key);
        break;
      case Event::Kind::pointer:
        input.pointer(e.x, e.y);
        break;
      case Event::Kind::buttons:
        input.buttons(e.buttons, e.at_ms);
        break;
    }
  }
  events_.clear();
}

double BrowserHost::shortest_press_ms() {
  return kShortestPress;
}

// --- time ---

double BrowserHost::now_ms() {
  return emscripten_get_now();
}

std::int64_t BrowserHost::calendar_time() {
  return std::int64_t(std::time(nullptr));
}

// One turn of the page's event loop, cut short by input.
void BrowserHost::sleep_until(double deadline_ms) {
  vellmora_page_wait(std::max(0.0, deadline_ms - now_ms()));
}

double BrowserHost::quiet_pause_ms() {
  return kQuietPause;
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
