// The desktop host's life: what it sets up first and puts back last, and the text console.
// The rest of SdlHost is in display.cpp, events.cpp, waits.cpp and sound.cpp.
#include "pc/host/sdl/sdl_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>

#include "pc/host/sdl/names.h"
#include "pc/host/sdl/speaker.h"
#include "pc/host/terminal/terminal.h"

namespace pc {

SdlHost::SdlHost(sdl::Options options)
    : epoch_(std::chrono::steady_clock::now()),
      options_(options),
      scaling_(options.scaling),
      muted_(options.mute) {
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
  speaker_.reset();
  close_display();
  stop_video();
  // A speaker stuck in its sound output would hold the audio subsystem's shutdown for ever.
  if (!sdl::Speaker::left_stuck()) SDL_Quit();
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
