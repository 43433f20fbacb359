#include "pc/host/sdl/sdl_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <utility>

#include "pc/exit.h"
#include "pc/graphics/palette.h"
#include "pc/host/layout.h"
#include "pc/host/sdl/display_connection.h"
#include "pc/host/sdl/keymap.h"
#include "pc/host/sdl/screenshot.h"
#include "pc/host/sdl/speaker.h"
#include "pc/host/sdl/volume.h"
#include "pc/host/terminal/terminal.h"

namespace pc {

namespace {

constexpr const char* kTitle = "Vellmora I";

// How waits end precisely: the bulk of a wait sleeps in SDL's event wait, which wakes for input
// but counts whole milliseconds and may overrun by one; the last one or two milliseconds are
// one plain sleep (input arriving then is taken at the deadline) and a spin of a few
// microseconds at most.
constexpr double kCoarseMargin = 1.0;
constexpr double kSpin = 0.07;  // about what a short sleep overruns by

constexpr double kPumpInterval = 0.25;
constexpr double kQuietPumpInterval = 50.0;

// A poll's pause: after this long with no input at all, at least kQuietPause.
constexpr double kSettleMs = 250.0;
constexpr double kQuietPause = 20.0;

// A click, however short (a touchpad tap comes as press and release at once), shows its button
// down for this long, so that a program polling the mouse in a loop sees it.
constexpr double kShortestPress = 50.0;

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Why no desktop could be reached, in words a user can act on; `sdl_error` is SDL's own reason.
std::string video_failure(const std::string& sdl_error) {
  const std::string reason = sdl_error.empty() ? "" : " (" + sdl_error + ")";
  if (env_set("SDL_VIDEODRIVER")) {
    return "SDL_VIDEODRIVER=\"" + std::string(std::getenv("SDL_VIDEODRIVER")) +
           "\" could not be started" + reason;
  }
  if (env_set("DISPLAY")) {
    return "the X display \"" + std::string(std::getenv("DISPLAY")) + "\" could not be opened" +
           reason;
  }
  if (env_set("WAYLAND_DISPLAY")) {
    return "the Wayland display \"" + std::string(std::getenv("WAYLAND_DISPLAY")) +
           "\" could not be opened" + reason;
  }
  return "DISPLAY is not set (no X11 or Wayland session)";
}

std::uint32_t argb(std::uint32_t rgb) {
  return 0xFF000000u | rgb;
}

// SDL's button mask as the PC mouse driver's: bit 0 left, bit 1 right, bit 2 middle.
unsigned mouse_buttons(std::uint32_t sdl_mask) {
  unsigned buttons = 0;
  if (sdl_mask & SDL_BUTTON_LMASK) buttons |= 1;
  if (sdl_mask & SDL_BUTTON_RMASK) buttons |= 2;
  if (sdl_mask & SDL_BUTTON_MMASK) buttons |= 4;
  return buttons;
}

}  // namespace

SdlHost::SdlHost(sdl::Options options)
    : epoch_(std::chrono::steady_clock::now()), options_(options), muted_(options.mute) {
  SDL_SetMainReady();
  // Ctrl+C and kill stay the terminal's business (it restores its modes on them), and the
  // process ends as any other would; SDL would turn them into a quit event nobody may poll.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Waiting for a key for hours should not hold off the screen saver, and a small window is
  // no reason to switch off the desktop's compositing.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The software renderer draws straight into the window system's own framebuffer (shared
  // memory on X11) rather than through an OpenGL texture: a 640x480 picture needs no GPU, and
  // an OpenGL driver would cost tens of MiB, and without a graphics card a rasteriser's threads.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, kTitle);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kTitle);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");
}

SdlHost::~SdlHost() {
  stop_tone();
  speaker_.reset();
  close_display();
  stop_video();
  SDL_Quit();
  if (terminal_) terminal_->restore();
  if (!display_problem_.empty()) report("no display: " + display_problem_);
}

// One line of ours on standard error, on a row of its own should the failure screen have left
// the cursor behind its prompt.
void SdlHost::report(const std::string& line) {
  if (terminal_) {
    terminal_->write_stderr_line("vellmora: " + line);
  } else {
    std::fprintf(stderr, "vellmora: %s\n", line.c_str());
  }
}

// --- display ---

bool SdlHost::start_video() {
  if (video_up_) return true;
  if (!video_driver_.empty()) {
    video_up_ = SDL_VideoInit(video_driver_.c_str()) == 0;
  } else if (env_set("SDL_VIDEODRIVER")) {
    // The user chose; SDL reads the variable itself.
    video_up_ = SDL_VideoInit(nullptr) == 0;
  } else {
    // Only a desktop will do: left to itself SDL would fall back to drawing off the screen
    // and call that a success. Wayland is tried only where it could be running, so that its
    // client library does not complain on a plain text console.
    video_up_ = SDL_VideoInit("x11") == 0;
    if (!video_up_ && (env_set("WAYLAND_DISPLAY") || env_set("XDG_RUNTIME_DIR"))) {
      video_up_ = SDL_VideoInit("wayland") == 0;
    }
  }
  if (video_up_ && video_driver_.empty()) video_driver_ = SDL_GetCurrentVideoDriver();
  if (!video_up_ && display_problem_.empty()) display_problem_ = video_failure(SDL_GetError());
  return video_up_;
}

void SdlHost::stop_video() {
  if (!video_up_) return;
  SDL_VideoQuit();
  video_up_ = false;
}

Adapter SdlHost::adapter() {
  if (!adapter_) adapter_ = start_video() ? Adapter::vga : Adapter::none;
  return *adapter_;
}

bool SdlHost::open_display(Framebuffer& screen) {
  close_display();
  if (adapter() == Adapter::none || !start_video()) return false;
  if (!create_window(screen)) {
    display_problem_ = "the window could not be created (" + std::string(SDL_GetError()) + ")";
    destroy_window();
    stop_video();
    return false;
  }
  screen_ = &screen;
  SDL_ShowCursor(pointer_visible_ ? SDL_ENABLE : SDL_DISABLE);
  SDL_StartTextInput();
  draw();
  // The sound output takes a moment to open: better soon than at the first tone, but not
  // before the window shows its first frame (see open_speaker_when_shown).
  speaker_due_ = true;
  return true;
}

bool SdlHost::create_window(Framebuffer& screen) {
  const int w = screen.width();
  const int h = screen.height();
  if (w <= 0 || h <= 0) return false;
  SDL_Rect usable{0, 0, w, h};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = whole_scale(usable.w, usable.h, w, h);

  // Hidden until it can show the picture: a renderer may replace the first window it gets.
  window_ =
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale, h * scale,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                           (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!window_) return false;
  SDL_SetWindowMinimumSize(window_, w, h);
  // A 640x480 picture scaled by whole pixels is a few milliseconds for the software renderer,
  // and it loads no GPU driver, which would write its shader cache into the user's home.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return false;
  // Whole-pixel scaling whatever the window's size, the rest of it black.
  if (SDL_RenderSetLogicalSize(renderer_, w, h) != 0) return false;
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!texture_) return false;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  update_refresh_rate();
  reupload_ = true;
  display_ = sdl::display_connection(window_);
  SDL_ShowWindow(window_);
  return true;
}

void SdlHost::destroy_window() {
  shown_ = false;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  display_ = {};
}

void SdlHost::close_display() {
  screen_ = nullptr;
  if (!window_) return;
  destroy_window();
  stop_video();
}

void SdlHost::update_refresh_rate() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  int hz = 0;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
  frame_interval_ms_ = 1000.0 / (hz > 0 ? hz : 60);
}

bool SdlHost::frame_pending() const {
  return screen_ != nullptr && (screen_->changed() || redraw_ || reupload_);
}

void SdlHost::present() {
  if (!frame_pending()) return;
  // One frame per refresh of the display at most; a frame not yet due is shown by the wait
  // that reaches its time, or by the next present after it.
  if (now_ms() < next_frame_ms_) return;
  draw();
}

void SdlHost::upload() {
  const int w = screen_->width();
  const int h = screen_->height();
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = std::as_const(*screen_).row(y);
    auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                 std::ptrdiff_t(y) * pitch);
    for (int x = 0; x < w; ++x) dst[x] = argb(standard_palette[src[x] & 15]);
  }
  SDL_UnlockTexture(texture_);
  screen_->mark_presented();
  reupload_ = false;
}

void SdlHost::draw() {
  if (!renderer_ || !screen_) return;
  if (screen_->changed() || reupload_) upload();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  redraw_ = false;
  next_frame_ms_ = now_ms() + frame_interval_ms_;
}

void SdlHost::set_pointer_visible(bool visible) {
  pointer_visible_ = visible;
  if (video_up_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// --- input ---

bool SdlHost::has_mouse() {
  return window_ != nullptr;
}

bool SdlHost::keys_possible() {
  return window_ != nullptr || terminal().present();
}

void SdlHost::pump(Input& input) {
  if (!window_) {
    const int before = input.keys.size();
    terminal().read_keys(input.keys);
    input.arrivals += std::uint64_t(std::max(0, input.keys.size() - before));
    return;
  }
  // Asking the desktop for news costs system calls, and a program polling the keyboard and
  // the mouse in a loop asks several times in a row: once per short while is as good.
  // After an idle pause that found the display connection silent, there is no news to ask
  // for until the next pause looks again (now and then we ask all the same).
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
  show_buttons(input);
}

void SdlHost::handle(const SDL_Event& event, Input& input) {
  switch (event.type) {
    case SDL_QUIT:
      end_program();
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          end_program();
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
      reupload_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The texture is gone with the device: make it anew.
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   screen_->width(), screen_->height());
      if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      reupload_ = true;
      break;
    case SDL_KEYUP:
      key_mod_ = event.key.keysym.mod;
      break;
    case SDL_KEYDOWN: {
      using Kind = sdl::KeyPress::Kind;
      key_mod_ = event.key.keysym.mod;
      const sdl::KeyPress k =
          sdl::translate_key(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod);
      host_key_ = k.kind == Kind::fullscreen || k.kind == Kind::mute || k.kind == Kind::screenshot;
      // Held down, a host key acts once.
      if (host_key_ && event.key.repeat) break;
      switch (k.kind) {
        case Kind::keystroke:
          input.keys.push(k.key);
          ++input.arrivals;
          break;
        case Kind::fullscreen: {
          const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
          SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
          redraw_ = true;
          break;
        }
        case Kind::mute:
          toggle_mute();
          break;
        case Kind::screenshot:
          save_screenshot();
          break;
        case Kind::none:
          break;
      }
      break;
    }
    case SDL_TEXTINPUT:
      // The modifiers as of the key that typed it, not as they are by the time we look.
      if (host_key_ || !sdl::text_allowed(key_mod_)) break;
      for (const Keystroke& k : sdl::text_keystrokes(event.text.text)) {
        input.keys.push(k);
        ++input.arrivals;
      }
      break;
    case SDL_MOUSEMOTION:
      // SDL has already taken the position to screen pixels (the renderer's logical size).
      move_pointer(event.motion.x, event.motion.y, input);
      buttons_down_ = mouse_buttons(event.motion.state);
      show_buttons(input);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      move_pointer(event.button.x, event.button.y, input);
      const unsigned bit = mouse_buttons(SDL_BUTTON(event.button.button));
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        buttons_down_ |= bit;
        buttons_held_ |= bit;
        held_until_ms_ = now_ms() + kShortestPress;
      } else {
        buttons_down_ &= ~bit;
      }
      show_buttons(input);
      break;
    }
    default:
      break;
  }
}

void SdlHost::move_pointer(int x, int y, Input& input) {
  if (!screen_) return;
  x = clamp_to_screen(x, screen_->width());
  y = clamp_to_screen(y, screen_->height());
  if (x == input.mouse.x && y == input.mouse.y) return;
  input.mouse.x = x;
  input.mouse.y = y;
  ++input.arrivals;
}

void SdlHost::show_buttons(Input& input) {
  if (buttons_held_ != 0 && now_ms() >= held_until_ms_) buttons_held_ = 0;
  const unsigned buttons = buttons_down_ | buttons_held_;
  if (buttons == input.mouse.buttons) return;
  input.mouse.buttons = buttons;
  ++input.arrivals;
}

// Only the sound goes: the program's tones and waits run on unchanged, and unmuted a tone
// still sounding is heard again at once.
void SdlHost::toggle_mute() {
  muted_ = !muted_;
  if (speaker_) speaker_->set_muted(muted_);
}

// The screen as the program drew it, at its own size and in its own colours, not the window.
// Writing it takes a few milliseconds, here and now: a wait it falls into still ends on time.
void SdlHost::save_screenshot() {
  if (!screen_) return;
  const std::optional<std::filesystem::path> folder = sdl::pictures_folder();
  if (!folder) {
    std::fputs("vellmora: no screenshot: HOME is not set, so there is no pictures folder\n",
               stderr);
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const sdl::SavedScreenshot saved = sdl::save_screenshot(*screen_, *folder, local);
  if (saved.path.empty())
    std::fprintf(stderr, "vellmora: no screenshot: %s\n", saved.error.c_str());
}

[[noreturn]] void SdlHost::end_program() {
  stop_tone();
  close_display();
  if (terminal_) terminal_->restore();
  throw ProgramExit{0};
}

// --- time ---

double SdlHost::now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch_)
      .count();
}

std::int64_t SdlHost::calendar_time() {
  return std::int64_t(std::time(nullptr));
}

void SdlHost::sleep_until(double deadline_ms) {
  for (;;) {
    const double remaining = deadline_ms - now_ms();
    if (remaining <= 0.0) return;
    if (remaining > kSpin) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(remaining - kSpin));
    } else {
      std::this_thread::yield();
    }
  }
}

// A frame drawn before the window is on the screen is lost; the one drawn for its first
// exposure is the first anyone sees. Once that is out, the sound output opens, in a poll's
// pause, where the time it takes is the user's to notice at most, never a delay's.
void SdlHost::open_speaker_when_shown() {
  if (speaker_due_ && shown_ && !frame_pending()) {
    speaker_due_ = false;
    speaker();
  }
}

void SdlHost::wait_until(double deadline_ms, Input& input) {
  if (!window_) {
    wait_on_terminal(deadline_ms, input);
    return;
  }
  const std::uint64_t arrived = input.arrivals;
  for (;;) {
    pump(input);
    if (input.arrivals != arrived) return;
    present();
    const double now = now_ms();
    const double remaining = deadline_ms - now;
    if (remaining <= 0.0) return;
    if (remaining >= 2.0 * kCoarseMargin) {
      double sleep = remaining - kCoarseMargin;
      // A frame falling due, or the end of a short press, wakes us for itself; to the
      // millisecond is close enough for them.
      if (frame_pending()) sleep = std::min(sleep, std::ceil(next_frame_ms_ - now));
      if (buttons_held_ != 0) sleep = std::min(sleep, std::ceil(held_until_ms_ - now));
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, std::max(1, int(sleep)))) handle(event, input);
    } else if (remaining > kSpin) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(remaining - kSpin));
    } else {
      std::this_thread::yield();
    }
  }
}

// A poll's pause needs no exact end, so it is one blocking wait that input cuts short: no spin.
// Once nothing has come for a while, the pauses grow longer: input still ends them at once,
// and a program polling in a loop then wakes the processor far less often.
void SdlHost::idle(double max_ms, Input& input) {
  const double now = now_ms();
  if (input.arrivals != idle_arrivals_) {
    idle_arrivals_ = input.arrivals;
    quiet_since_ms_ = now;
  }
  const double pause = now - quiet_since_ms_ >= kSettleMs ? std::max(max_ms, kQuietPause) : max_ms;
  if (!window_) {
    wait_on_terminal(now + pause, input);
    return;
  }
  present();
  open_speaker_when_shown();
  int sleep = std::max(1, int(std::lround(pause)));
  if (frame_pending())
    sleep = std::min(sleep, std::max(0, int(std::ceil(next_frame_ms_ - now_ms()))));
  if (buttons_held_ != 0)
    sleep = std::min(sleep, std::max(0, int(std::ceil(held_until_ms_ - now_ms()))));
  if (display_.fd >= 0) {
    // Sleeping on the display connection itself: any input wakes it, nothing spins, and when
    // nothing came there is nothing to ask the desktop for. Events already taken in from the
    // connection (while drawing, say) are asked for at once.
    pollfd p{display_.fd, POLLIN, 0};
    if (sdl::display_events_queued(display_) || ::poll(&p, 1, sleep) > 0) {
      display_quiet_ = false;
      last_pump_ms_ = -kPumpInterval;
      pump(input);
    } else {
      display_quiet_ = true;
    }
    return;
  }
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, sleep)) handle(event, input);
}

void SdlHost::wait_on_terminal(double deadline_ms, Input& input) {
  Terminal& t = terminal();
  if (!t.present()) {
    sleep_until(deadline_ms);
    return;
  }
  const std::uint64_t arrived = input.arrivals;
  for (;;) {
    pump(input);
    if (input.arrivals != arrived) return;
    const double remaining = deadline_ms - now_ms();
    if (remaining <= 0.0) return;
    if (remaining >= 2.0 * kCoarseMargin) {
      t.wait_for_key(remaining - kCoarseMargin);
    } else {
      sleep_until(deadline_ms);
    }
  }
}

// --- speaker ---

sdl::Speaker* SdlHost::speaker() {
  if (!audio_tried_) {
    audio_tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      report("no sound: " + std::string(SDL_GetError()));
      return nullptr;
    }
    std::string warning;
    const int volume = options_.volume ? *options_.volume : sdl::volume_from_environment(warning);
    std::fputs(warning.c_str(), stderr);
    speaker_ = std::make_unique<sdl::Speaker>(sdl::volume_amplitude(volume));
    if (!speaker_->audible()) {
      report("no sound: " + std::string(SDL_GetError()));
      speaker_.reset();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
      speaker_->set_muted(muted_);
    }
  }
  return speaker_.get();
}

void SdlHost::start_tone(int hz) {
  if (sdl::Speaker* s = speaker()) s->start(hz);
}

void SdlHost::stop_tone() {
  if (speaker_) speaker_->stop();
}

// --- text console ---

Terminal& SdlHost::terminal() {
  if (!terminal_) terminal_ = std::make_unique<Terminal>();
  return *terminal_;
}

void SdlHost::console_clear() {
  terminal().clear();
}

void SdlHost::console_write(int colour, std::string_view text) {
  terminal().write_console(colour, text);
}

void SdlHost::stdout_write(std::string_view text) {
  terminal().write_stdout(text);
}

}  // namespace pc
