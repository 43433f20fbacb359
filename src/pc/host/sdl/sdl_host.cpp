// The desktop host's life, what it sets up first and puts back last; the window's own keys; the
// text console.
#include "pc/host/sdl/sdl_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "pc/host/sdl/events.h"
#include "pc/host/sdl/idle_wait.h"
#include "pc/host/sdl/names.h"
#include "pc/host/sdl/screenshot.h"
#include "pc/host/sdl/speaker.h"
#include "pc/host/sdl/speaker_link.h"
#include "pc/host/sdl/video.h"
#include "pc/host/sdl/window.h"
#include "pc/host/terminal/terminal.h"

namespace pc {

namespace {

// A poll's pause once input has been quiet a while: the display connection wakes it at once
// for input, so this only sets how often a waiting program wakes the processor.
constexpr double kQuietPause = 100.0;

// What the window's own keys do; each says so over the picture.
void host_key(sdl::KeyPress::Kind kind, sdl::Window& window, sdl::SpeakerLink& speaker) {
  using Kind = sdl::KeyPress::Kind;
  switch (kind) {
    case Kind::fullscreen:
      window.toggle_fullscreen();
      break;
    case Kind::mute:
      window.show_message(speaker.toggle_mute() ? "Sound off" : "Sound on");
      break;
    case Kind::scale:
      window.show_message("Scale: " + std::string(sdl::scaling_name(window.toggle_scaling())));
      break;
    case Kind::screenshot:
      if (window.screen()) window.show_message(sdl::take_screenshot(*window.screen()));
      break;
    case Kind::keystroke:
    case Kind::none:
      break;
  }
}

}  // namespace

SdlHost::SdlHost(sdl::Options options)
    : video_(std::make_unique<sdl::Video>()),
      window_(std::make_unique<sdl::Window>(clock_, options.scaling, options.fullscreen)),
      speaker_(std::make_unique<sdl::SpeakerLink>(clock_, options.volume, options.mute)),
      events_(std::make_unique<sdl::Events>(
          clock_, *window_,
          [this](sdl::KeyPress::Kind kind) { host_key(kind, *window_, *speaker_); })),
      wait_(std::make_unique<sdl::IdleWait>(clock_, *window_, *events_,
                                            [this]() -> Terminal& { return terminal(); })) {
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
  SDL_SetHint(SDL_HINT_APP_NAME, sdl::kTitle);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, sdl::kTitle);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");
}

SdlHost::~SdlHost() {
  stop_tone();
  speaker_->close();
  close_display();
  video_->stop();
  // A speaker stuck in its sound output would hold the audio subsystem's shutdown for ever.
  if (!sdl::Speaker::left_stuck()) SDL_Quit();
  if (terminal_) terminal_->restore();
  if (!video_->problem().empty()) report("no display: " + video_->problem());
}

Adapter SdlHost::adapter() {
  return video_->adapter();
}

bool SdlHost::open_display(Framebuffer& screen) {
  close_display();
  if (adapter() == Adapter::none || !video_->start()) return false;
  std::string error;
  if (!window_->open(screen, error)) {
    video_->set_problem("the window could not be created (" + error + ")");
    video_->stop();
    return false;
  }
  // The sound output takes a moment to open: better soon than at the first tone, but not
  // before the window shows its first frame (see open_speaker_when_shown).
  speaker_->open_soon();
  return true;
}

void SdlHost::close_display() {
  if (window_->close()) video_->stop();
}

bool SdlHost::frame_pending() {
  return window_->frame_pending();
}

void SdlHost::show_frame() {
  window_->show_frame();
}

double SdlHost::frame_interval_ms() {
  return window_->frame_interval_ms();
}

void SdlHost::set_pointer_visible(bool visible) {
  window_->set_pointer_visible(visible);
}

bool SdlHost::has_mouse() {
  return window_->is_open();
}

bool SdlHost::keys_possible() {
  return window_->is_open() || terminal().present();
}

double SdlHost::shortest_press_ms() {
  return sdl::kShortestPressMs;
}

void SdlHost::pump(InputPort& input) {
  tell_speaker_problem();
  if (!window_->is_open()) {
    events_->pump(terminal(), input);
    return;
  }
  window_->show_first_frame();
  events_->pump(input);
}

void SdlHost::sleep_until(double deadline_ms) {
  window_->show_first_frame();
  // A message on the screen goes at its time, with a frame of its own.
  wait_->sleep_until(std::min(deadline_ms, window_->message_ends_ms()));
}

void SdlHost::pause(double ms) {
  if (!window_->is_open()) {
    sleep_until(now_ms() + ms);
    return;
  }
  window_->show_first_frame();
  open_speaker_when_shown();
  wait_->pause(std::min(ms, window_->message_ends_ms() - now_ms()));
}

double SdlHost::quiet_pause_ms() {
  return kQuietPause;
}

std::int64_t SdlHost::calendar_time() {
  return std::int64_t(std::time(nullptr));
}

void SdlHost::start_tone(int hz, double at_ms) {
  speaker_->start_tone(hz, at_ms);
}

void SdlHost::stop_tone(double at_ms) {
  speaker_->stop_tone(at_ms);
}

void SdlHost::wake_speaker() {
  speaker_->wake();
}

// A frame drawn before the window is on the screen is lost; the one drawn for its first
// exposure is the first anyone sees. Once that is out, the sound output opens.
void SdlHost::open_speaker_when_shown() {
  if (speaker_->due() && window_->shown() && !window_->frame_pending()) speaker_->open_now();
}

void SdlHost::tell_speaker_problem() {
  const std::string problem = speaker_->take_problem();
  if (!problem.empty()) report("no sound: " + problem);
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
