#include "pc/host/browser/browser_host.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pc/graphics/palette.h"
#include "pc/host/browser/dom_keys.h"
#include "pc/host/browser/page.h"
#include "pc/host/sound/volume.h"

namespace pc {

namespace {

using browser::browser_keeps;
using browser::dom_text;
using browser::DomKey;
using browser::translate_dom_key;

constexpr const char* kCanvas = "#screen";

// A click or a tap on the page, however short, is shown down at least this long.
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
  return host_of(data)->key_down(e->key, e->code, e->ctrlKey, e->altKey, e->metaKey);
}

EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent* e, void* data) {
  host_of(data)->key_up(e->code);
  return EM_FALSE;
}

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void* data) {
  host_of(data)->key_up("AltLeft");
  host_of(data)->key_up("AltRight");
  return EM_FALSE;
}

}  // namespace

// The page's pointer handlers (page.js) report here.
extern "C" EMSCRIPTEN_KEEPALIVE void vellmora_browser_pointer(void* host, int x, int y,
                                                              unsigned buttons) {
  host_of(host)->pointer(x, y, buttons);
}

// The page's volume control, 0..100, as the desktop's volume sounds.
extern "C" EMSCRIPTEN_KEEPALIVE float vellmora_volume_amplitude(int volume) {
  return sound::volume_amplitude(volume);
}

BrowserHost::BrowserHost() {
  // Keys only while the picture has the focus: elsewhere on the page they are the page's and the
  // browser's. Alt let go anywhere still counts.
  emscripten_set_keydown_callback(kCanvas, this, EM_TRUE, on_key_down);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, on_key_up);
  emscripten_set_blur_callback(kCanvas, this, EM_TRUE, on_blur);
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
  // Written whole at every frame: no need to clear it first.
  rgba_size_ = std::size_t(screen.width()) * std::size_t(screen.height());
  rgba_.reset(new std::uint32_t[rgba_size_]);
  // The first frame follows at the program's first poll, with its first picture.
  vellmora_page_open(screen.width(), screen.height(), this);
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
  // Eight pixels a step: the page's first frame waits for this, in code the browser has not
  // optimised yet.
  const std::vector<std::uint8_t>& pixels = screen_->pixels();
  const std::size_t n = std::min(rgba_size_, pixels.size());
  const std::uint8_t* in = pixels.data();
  std::uint32_t* out = rgba_.get();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, in + i, sizeof eight);
    for (int k = 0; k < 8; ++k) out[i + std::size_t(k)] = kRgba[(eight >> (8 * k)) & 15u];
  }
  for (; i < n; ++i) out[i] = kRgba[in[i] & 15u];
  vellmora_page_present(rgba_.get(), screen_->width(), screen_->height());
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
      break;
    case keys::KeyPress::Kind::mute:
      vellmora_page_toggle_sound();
      break;
    case keys::KeyPress::Kind::none:
      for (const Keystroke& t : dom_text(k)) arrived({.kind = Event::Kind::key, .key = t});
      break;
    default:  // the desktop's screenshot and scale keys: the browser has its own ways
      break;
  }
  return !browser_keeps(k);
}

void BrowserHost::key_up(const char* code) {
  const std::string_view c = code;
  if (c == "AltLeft") left_alt_ = false;
  if (c == "AltRight") right_alt_ = false;
}

void BrowserHost::pointer(int x, int y, unsigned buttons) {
  const double now = now_ms();
  arrived({.kind = Event::Kind::pointer, .x = x, .y = y, .at_ms = now});
  arrived({.kind = Event::Kind::buttons, .buttons = buttons & 7u, .at_ms = now});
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

// The PC's moments are on now_ms(), the page's own clock.
void BrowserHost::start_tone(int hz, double at_ms) {
  vellmora_page_tone(hz > 0 ? hz : 0, at_ms);
}

void BrowserHost::stop_tone(double at_ms) {
  vellmora_page_tone(0, at_ms);
}

void BrowserHost::wake_speaker() {
  vellmora_page_wake_speaker();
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
