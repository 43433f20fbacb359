// The desktop host's events: keys, text, the mouse and the window, reported to the PC as they
// come, and the window's own keys, which the program never sees.
#include "pc/host/sdl/events.h"

#include <SDL.h>

#include <array>
#include <bitset>
#include <utility>

#include "pc/host/terminal/terminal.h"

namespace pc::sdl {

namespace {

// The X11 connection's key gate, at the end of this file.
void gate_keys(const DisplayConnection& connection, const Keyboard& keyboard);
void gate_keys_taken();
void gate_keymap_changed(const DisplayConnection& connection);
void gate_closed();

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

Events::~Events() {
  gate_closed();
}

void Events::pump(Terminal& terminal, InputPort& input) {
  typed_.clear();
  terminal.read_keys(typed_);
  for (const Keystroke k : typed_) input.key(k);
}

void Events::pump(InputPort& input) {
  const double now = clock_.now_ms();
  const bool quiet = display_quiet_ && now - last_pump_ms_ < kQuietPumpInterval;
  const bool ask = !quiet && now - last_pump_ms_ >= kPumpInterval;
  if (ask) {
    gate_keys(window_.connection(), input.keyboard());
    SDL_PumpEvents();
    last_pump_ms_ = now;
    display_quiet_ = false;
  }
  SDL_Event event;
  while (window_.is_open() &&
         SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    handle(event, input);
  }
  // What the gate let in has all come out of SDL's pump, and is in the PC's buffer or lost there.
  if (ask) gate_keys_taken();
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
    case SDL_KEYMAPCHANGED:
      gate_keymap_changed(window_.connection());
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

// The key gate on the X11 connection. Kept to the end of the file: the X11 headers define names
// (KeyPress, Window, Bool...) that clash with ours.
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#endif

namespace pc::sdl {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

// Xlib turns each event it reads from the connection into its own form with the display's
// converter for the event's type, and queues it only when the converter says so: that is where
// the gate sits, for the key presses and releases. A key press is let in while the PC's buffer,
// with the presses let in since SDL last took them, has room; once it has not, a plain key (no
// modifier held but Shift, Caps Lock or Num Lock) is dropped there, with its release, which is
// what the buffer would have done with it. A key pressed with Ctrl, Alt or another modifier
// held, a modifier itself, Print Screen and Sys Req always get through: the window's own keys
// are among them, and SDL must know what is held. A converter runs with the display locked, so
// the gate asks the server nothing; what it needs of the keymap is learnt beforehand.
using Converter = Bool (*)(Display*, XEvent*, xEvent*);

enum class KeyRole : unsigned char { plain, kept };

struct KeyGate {
  const Keyboard* keyboard = nullptr;          // the PC's buffer, once a pump has reported to it
  int admitted = 0;                            // key presses let in since SDL last took them
  unsigned plain_mods = ShiftMask | LockMask;  // with these held a key is still plain
  std::array<KeyRole, 256> roles{};            // each keycode's, as the keymap has it
  std::bitset<256> admitted_down;              // let in pressed, its release still to come
  std::bitset<256> dropped_down;               // dropped pressed: its release goes too
};

// Nothing to destroy, so that it is still there for the display's last reads as the program ends.
KeyGate gate;

Bool gated_key(Display* display, XEvent* event, xEvent* wire) {
  if (!_XWireToEvent(display, event, wire)) return False;
  const bool press = event->type == KeyPress;
  const unsigned code = event->xkey.keycode & 0xff;
  if (gate.keyboard == nullptr || gate.roles[code] == KeyRole::kept) return True;
  if (!press) {
    const bool dropped = gate.dropped_down[code] && !gate.admitted_down[code];
    gate.admitted_down[code] = false;
    gate.dropped_down[code] = false;
    return dropped ? False : True;
  }
  const bool room = gate.keyboard->size() + gate.admitted < Keyboard::kCapacity;
  const bool plain = (event->xkey.state & 0xff & ~gate.plain_mods) == 0;
  if (room || !plain) {
    ++gate.admitted;
    gate.admitted_down[code] = true;
    return True;
  }
  if (!gate.admitted_down[code]) gate.dropped_down[code] = true;
  return False;
}

// Which keycodes are modifiers or the window's own, and which modifier is Num Lock.
void learn_keymap(Display* display) {
  int low = 0, high = 0, per_code = 0;
  XDisplayKeycodes(display, &low, &high);
  KeySym* syms = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &per_code);
  XModifierKeymap* mods = XGetModifierMapping(display);
  std::array<KeyRole, 256> roles{};
  unsigned plain_mods = ShiftMask | LockMask;
  const auto sym_at = [&](int code, int i) {
    return code >= low && code <= high ? syms[(code - low) * per_code + i] : KeySym(NoSymbol);
  };
  for (int code = low; syms != nullptr && code <= high && code < 256; ++code) {
    for (int i = 0; i < per_code; ++i) {
      const KeySym sym = sym_at(code, i);
      if (IsModifierKey(sym) || sym == XK_Print || sym == XK_Sys_Req)
        roles[std::size_t(code)] = KeyRole::kept;
    }
  }
  for (int mod = 0; mods != nullptr && mod < 8; ++mod) {
    for (int k = 0; k < mods->max_keypermod; ++k) {
      const int code = mods->modifiermap[mod * mods->max_keypermod + k];
      if (code == 0) continue;
      roles[std::size_t(code)] = KeyRole::kept;
      for (int i = 0; syms != nullptr && i < per_code; ++i) {
        if (sym_at(code, i) == XK_Num_Lock) plain_mods |= 1u << mod;
      }
    }
  }
  if (mods != nullptr) XFreeModifiermap(mods);
  if (syms != nullptr) XFree(syms);
  gate.roles = roles;
  gate.plain_mods = plain_mods;
}

Display* x11_display(const DisplayConnection& connection) {
  return connection.kind == DisplayConnection::Kind::x11 ? static_cast<Display*>(connection.display)
                                                         : nullptr;
}

// Put on the connection before every pump, in the place of Xlib's own converters (a display
// opened anew has those again). Where something else converts key events, it is left alone.
void gate_keys(const DisplayConnection& connection, const Keyboard& keyboard) {
  Display* display = x11_display(connection);
  if (display == nullptr) return;
  gate.keyboard = &keyboard;
  bool fresh = false;
  for (const int type : {KeyPress, KeyRelease}) {
    const Converter was = XESetWireToEvent(display, type, gated_key);
    if (was == _XWireToEvent) {
      fresh = true;
    } else if (was != gated_key) {
      XESetWireToEvent(display, type, was);
    }
  }
  if (fresh) {
    gate.admitted = 0;
    gate.admitted_down.reset();
    gate.dropped_down.reset();
    learn_keymap(display);
  }
}

void gate_keys_taken() {
  gate.admitted = 0;
}

void gate_keymap_changed(const DisplayConnection& connection) {
  if (Display* display = x11_display(connection)) learn_keymap(display);
}

void gate_closed() {
  gate.keyboard = nullptr;
}

#else

void gate_keys(const DisplayConnection&, const Keyboard&) {}
void gate_keys_taken() {}
void gate_keymap_changed(const DisplayConnection&) {}
void gate_closed() {}

#endif

}  // namespace
}  // namespace pc::sdl
