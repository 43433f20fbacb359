// The desktop host's events: keys, text, the mouse and the window, reported to the PC as they
// come, and the window's own keys, which the program never sees.
#include "pc/host/sdl/events.h"

#include <SDL.h>

#include <utility>

#include "pc/host/terminal/terminal.h"

namespace pc::sdl {

namespace {

// Asking the desktop for news costs system calls, and a program polling the keyboard and the
// mouse in a loop asks several times in a row: once per short while is as good. After a pause
// that found the display connection silent, there is no news to ask for until the next pause
// looks again (now and then we ask all the same).
constexpr double kPumpInterval = 0.25;
constexpr double kQuietPumpInterval = 50.0;

// SDL's button mask as the PC mouse driver's: bit 0 left, bit 1 right, bit 2 middle.
unsigned mouse_buttons(std::uint32_t sdl_mask) {
  unsigned buttons = 0;
  if (sdl_mask & SDL_BUTTON_LMASK) buttons |= 1;
  if (sdl_mask & SDL_BUTTON_RMASK) buttons |= 2;
  if (sdl_mask & SDL_BUTTON_MMASK) buttons |= 4;
  return buttons;
}

}  // namespace

Events::Events(const Clock& clock, Window& window, HostKey host_key)
    : clock_(clock), window_(window), host_key_(std::move(host_key)) {}

void Events::pump(Terminal& terminal, InputPort& input) {
  typed_.clear();
  terminal.read_keys(typed_);
  for (const Keystroke k : typed_) input.key(k);
}

void Events::pump(InputPort& input) {
  const double now = clock_.now_ms();
  const bool quiet = display_quiet_ && now - last_pump_ms_ < kQuietPumpInterval;
  if (!quiet && now - last_pump_ms_ >= kPumpInterval) {
    SDL_PumpEvents();
    last_pump_ms_ = now;
    display_quiet_ = false;
  }
  SDL_Event event;
  while (window_.is_open() &&
         SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    handle(event, input);
  }
}

void Events::handle(const SDL_Event& event, InputPort& input) {
  switch (event.type) {
    case SDL_QUIT:
      // Also what SDL reports when the Wayland compositor has gone: then it is no success.
      input.quit(display_lost(window_.connection()) ? 1 : 0);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          input.quit();
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          window_.display_changed();
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
          window_.exposed();
          break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          window_.needs_redraw();
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      // The textures may have lost their pixels: the next frame makes both pictures anew.
      window_.targets_reset();
      break;
    case SDL_RENDER_DEVICE_RESET:
      window_.device_reset();
      break;
    case SDL_KEYUP:
      key_mod_ = event.key.keysym.mod;
      break;
    case SDL_KEYDOWN: {
      using Kind = KeyPress::Kind;
      key_mod_ = event.key.keysym.mod;
      const SDL_Keysym& key = event.key.keysym;
      const KeyPress k = translate_key(key.sym, key.scancode, key.mod);
      host_key_down_ = k.kind != Kind::keystroke && k.kind != Kind::none;
      // Held down, a host key acts once.
      if (host_key_down_ && event.key.repeat) break;
      if (k.kind == Kind::keystroke) {
        input.key(k.key);
      } else if (host_key_down_) {
        host_key_(k.kind);
      }
      break;
    }
    case SDL_TEXTINPUT:
      // The modifiers as of the key that typed it, not as they are by the time we look.
      if (host_key_down_ || !text_allowed(key_mod_)) break;
      for (const Keystroke& k : text_keystrokes(event.text.text)) input.key(k);
      break;
    case SDL_MOUSEMOTION: {
      // In window coordinates: on the screen pixel drawn there.
      const Point p = window_.screen_point(event.motion.x, event.motion.y);
      input.pointer(p.x, p.y);
      buttons_ = mouse_buttons(event.motion.state);
      input.buttons(buttons_, clock_.now_ms());
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const Point p = window_.screen_point(event.button.x, event.button.y);
      input.pointer(p.x, p.y);
      const unsigned bit = mouse_buttons(SDL_BUTTON(event.button.button));
      buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
      input.buttons(buttons_, clock_.now_ms());
      break;
    }
    default:
      break;
  }
}

}  // namespace pc::sdl
