// The desktop host's events: keys, text, the mouse and the window, reported to the PC as they
// come, and the window's own keys, which the program never sees.
#include <SDL.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "pc/host/sdl/keymap.h"
#include "pc/host/sdl/screenshot.h"
#include "pc/host/sdl/sdl_host.h"
#include "pc/host/sdl/speaker.h"
#include "pc/host/terminal/terminal.h"

namespace pc {

namespace {

// Asking the desktop for news costs system calls, and a program polling the keyboard and the
// mouse in a loop asks several times in a row: once per short while is as good. After a pause
// that found the display connection silent, there is no news to ask for until the next pause
// looks again (now and then we ask all the same).
constexpr double kPumpInterval = 0.25;
constexpr double kQuietPumpInterval = 50.0;

// A click on the desktop, however short (a touchpad tap comes as press and release at once),
// is shown down at least this long.
constexpr double kShortestPress = 50.0;

// SDL's button mask as the PC mouse driver's: bit 0 left, bit 1 right, bit 2 middle.
unsigned mouse_buttons(std::uint32_t sdl_mask) {
  unsigned buttons = 0;
  if (sdl_mask & SDL_BUTTON_LMASK) buttons |= 1;
  if (sdl_mask & SDL_BUTTON_RMASK) buttons |= 2;
  if (sdl_mask & SDL_BUTTON_MMASK) buttons |= 4;
  return buttons;
}

}  // namespace

bool SdlHost::has_mouse() {
  return window_ != nullptr;
}

bool SdlHost::keys_possible() {
  return window_ != nullptr || terminal().present();
}

double SdlHost::shortest_press_ms() {
  return kShortestPress;
}

void SdlHost::pump(InputPort& input) {
  tell_speaker_problem();
  if (!window_) {
    typed_.clear();
    terminal().read_keys(typed_);
    for (const Keystroke k : typed_) input.key(k);
    return;
  }
  show_first_frame();
  const double now = now_ms();
  const bool quiet = display_quiet_ && now - last_pump_ms_ < kQuietPumpInterval;
  if (!quiet && now - last_pump_ms_ >= kPumpInterval) {
    SDL_PumpEvents();
    last_pump_ms_ = now;
    display_quiet_ = false;
  }
  SDL_Event event;
  while (window_ && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    handle(event, input);
  }
}

void SdlHost::handle(const SDL_Event& event, InputPort& input) {
  switch (event.type) {
    case SDL_QUIT:
      // Also what SDL reports when the Wayland compositor has gone: then it is no success.
      input.quit(sdl::display_lost(display_) ? 1 : 0);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          input.quit();
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          update_refresh_rate();
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
          shown_ = true;
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      // The textures may have lost their pixels: the next frame makes both pictures anew.
      reupload_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The textures are gone with the device: make the screen's anew, the enlarged screen
      // when it is next needed, and the message goes.
      if (texture_) SDL_DestroyTexture(texture_);
      if (sharp_) SDL_DestroyTexture(sharp_);
      if (message_) SDL_DestroyTexture(message_);
      sharp_ = nullptr;
      message_ = nullptr;
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   screen_->width(), screen_->height());
      if (texture_) {
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
      }
      reupload_ = true;
      break;
    case SDL_KEYUP:
      key_mod_ = event.key.keysym.mod;
      break;
    case SDL_KEYDOWN: {
      using Kind = sdl::KeyPress::Kind;
      key_mod_ = event.key.keysym.mod;
      const SDL_Keysym& key = event.key.keysym;
      const sdl::KeyPress k = sdl::translate_key(key.sym, key.scancode, key.mod);
      host_key_ = k.kind != Kind::keystroke && k.kind != Kind::none;
      // Held down, a host key acts once.
      if (host_key_ && event.key.repeat) break;
      switch (k.kind) {
        case Kind::keystroke:
          input.key(k.key);
          break;
        case Kind::fullscreen:
          toggle_fullscreen();
          break;
        case Kind::mute:
          toggle_mute();
          break;
        case Kind::screenshot:
          save_screenshot();
          break;
        case Kind::scale:
          toggle_scaling();
          break;
        case Kind::none:
          break;
      }
      break;
    }
    case SDL_TEXTINPUT:
      // The modifiers as of the key that typed it, not as they are by the time we look.
      if (host_key_ || !sdl::text_allowed(key_mod_)) break;
      for (const Keystroke& k : sdl::text_keystrokes(event.text.text)) input.key(k);
      break;
    case SDL_MOUSEMOTION: {
      // In window coordinates: on the screen pixel drawn there.
      const sdl::Point p = screen_point(event.motion.x, event.motion.y);
      input.pointer(p.x, p.y);
      buttons_ = mouse_buttons(event.motion.state);
      input.buttons(buttons_, now_ms());
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const sdl::Point p = screen_point(event.button.x, event.button.y);
      input.pointer(p.x, p.y);
      const unsigned bit = mouse_buttons(SDL_BUTTON(event.button.button));
      buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
      input.buttons(buttons_, now_ms());
      break;
    }
    default:
      break;
  }
}

void SdlHost::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw_ = true;
}

// Only the sound goes: the program's tones and waits run on unchanged, and unmuted a tone
// still sounding is heard again at once.
void SdlHost::toggle_mute() {
  muted_ = !muted_;
  if (speaker_) speaker_->set_muted(muted_);
  show_message(muted_ ? "Sound off" : "Sound on");
}

void SdlHost::toggle_scaling() {
  using sdl::Scaling;
  scaling_ = scaling_ == Scaling::integer ? Scaling::fit : Scaling::integer;
  if (scaling_ == Scaling::integer && sharp_) {
    // Tens of MiB on a large screen, not kept for a scale no longer shown.
    SDL_DestroyTexture(sharp_);
    sharp_ = nullptr;
  }
  redraw_ = true;
  show_message("Scale: " + std::string(sdl::scaling_name(scaling_)));
}

// The screen as the program drew it, at its own size and in its own colours, not the window.
// Writing it takes a few milliseconds, here and now: a wait it falls into still ends on time.
void SdlHost::save_screenshot() {
  if (!screen_) return;
  const std::optional<std::filesystem::path> folder = sdl::pictures_folder();
  const auto failed = [&](const std::string& why) {
    std::fprintf(stderr, "vellmora: no screenshot: %s\n", why.c_str());
    show_message("No screenshot: " + why);
  };
  if (!folder) {
    failed("HOME is not set, so there is no pictures folder");
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const sdl::SavedScreenshot saved = sdl::save_screenshot(*screen_, *folder, local);
  if (saved.path.empty()) {
    failed(saved.error);
    return;
  }
  show_message("Screenshot saved: " + saved.path.filename().string());
}

}  // namespace pc
