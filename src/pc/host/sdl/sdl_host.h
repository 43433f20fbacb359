#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/host.h"
#include "pc/host/sdl/command_line.h"
#include "pc/host/sdl/display_connection.h"
#include "pc/host/sdl/scaler.h"
#include "pc/host/sdl/sharp_scaler.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace pc {

class Terminal;

namespace sdl {
class Speaker;
}

// The PC on the desktop: the screen in a window, keys and mouse from it, the speaker on the
// sound output, and the terminal the program was started from as the text console.
//
// Everything is brought up when first needed: the video subsystem by adapter(), the window by
// open_display() (on the screen with its first frame, at the program's first wait or poll), the
// sound output once the window has shown its first frame (or at the first tone), the terminal
// by the first console text or the first key wanted with no window open.
// Whatever was brought up is put back by the destructor. Closing the window is reported to the
// PC, which ends the program.
//
// The window also answers keys of the host's own, which the program never sees: Alt+Enter
// (fullscreen), Ctrl+Alt+M (mute), Ctrl+Alt+F (whole or fitting scale) and Print Screen or
// Ctrl+Alt+S (a screenshot into the pictures folder); what they did is shown over the picture
// for a moment, in a layer of the host's own. VELLMORA_VOLUME sets the speaker's volume, unless
// the command line's options do; they may also start the window in fullscreen, the sound
// muted and the picture fitting the window.
//
// When there is no display, or no sound output, one line on standard error says why: the
// sound's at once (the program runs on silently), the display's at the end, once the failure
// screen the program shows then has gone.
class SdlHost final : public Host {
 public:
  explicit SdlHost(sdl::Options options = {});
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  // display.cpp
  Adapter adapter() override;
  bool open_display(Framebuffer& screen) override;
  void close_display() override;
  bool frame_pending() override;
  void show_frame() override;
  double frame_interval_ms() override { return frame_interval_ms_; }
  void set_pointer_visible(bool visible) override;

  // events.cpp
  bool has_mouse() override;
  void pump(InputPort& input) override;
  bool keys_possible() override;
  double shortest_press_ms() override;

  // waits.cpp
  double now_ms() override;
  void sleep_until(double deadline_ms) override;
  void pause(double ms) override;
  double quiet_pause_ms() override;
  std::int64_t calendar_time() override;

  // sound.cpp
  using Host::start_tone;
  using Host::stop_tone;
  void start_tone(int hz, double at_ms) override;
  void stop_tone(double at_ms) override;
  void wake_speaker() override;

  // sdl_host.cpp
  void console_clear() override;
  void console_write(int colour, std::string_view text) override;
  void stdout_write(std::string_view text) override;

 private:
  // display.cpp
  bool start_video();
  void stop_video();
  bool create_window(Framebuffer& screen);
  void destroy_window();
  void draw();
  void show_first_frame();
  void upload();
  void update_refresh_rate();
  sdl::Rect picture_rect();
  void clear_around(const sdl::Rect& picture);
  void draw_picture(const sdl::Rect& picture);
  bool draw_sharp(const sdl::Rect& picture);
  void draw_message(const sdl::Rect& picture);
  void show_message(std::string_view text);
  bool message_due();
  // When the message on the screen is to go (infinity when none is up): a sleep should end then,
  // for the frame without it.
  double message_ends_ms();
  sdl::Point screen_point(int x, int y);
  // events.cpp
  void handle(const SDL_Event& event, InputPort& input);
  void toggle_fullscreen();
  void toggle_mute();
  void toggle_scaling();
  void save_screenshot();
  // waits.cpp
  void sleep_plainly_until(double deadline_ms);
  bool wait_for_desktop(int ms);
  // sound.cpp
  sdl::Speaker* speaker();
  void open_speaker_when_shown();
  void tell_speaker_problem();
  std::chrono::steady_clock::time_point time_point(double ms) const;
  // sdl_host.cpp
  Terminal& terminal();
  void report(const std::string& line);

  const std::chrono::steady_clock::time_point epoch_;
  const sdl::Options options_;
  std::string display_problem_;  // why there is no window, told at the end

  // The display.
  std::optional<Adapter> adapter_;
  std::string video_driver_;  // the one that worked, for opening the display again
  bool video_up_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool texture_stale_ = true;  // texture_ is not the screen as last shown
  // Fit scaling: the picture made by the sharp scaler, at its own size.
  sdl::Scaling scaling_ = sdl::Scaling::integer;
  SDL_Texture* sharp_ = nullptr;
  sdl::SharpScaler sharp_scaler_;
  bool resharpen_ = true;           // sharp_ is not the screen as last shown
  sdl::DisplayConnection display_;  // the X11 connection, to sleep on while idle
  Framebuffer* screen_ = nullptr;
  bool pointer_visible_ = true;
  bool pointer_due_ = false;  // changed since the last frame, which shows the change
  double frame_interval_ms_ = 1000.0 / 60.0;
  bool redraw_ = false;    // the window needs the last frame again (exposed, resized)
  bool reupload_ = false;  // the texture lost its contents
  bool mapped_ = false;    // the window has been asked onto the screen, with its first frame
  bool shown_ = false;     // the window has been on the screen
  // The message over the picture: its texture, whether a frame has shown it, and until when.
  SDL_Texture* message_ = nullptr;
  bool message_shown_ = false;
  double message_until_ms_ = 0.0;

  // Events.
  std::uint16_t key_mod_ = 0;  // modifiers held, as of the last key event
  bool host_key_ = false;      // the last key pressed was the host's: what it typed is not text
  unsigned buttons_ = 0;       // as the desktop has them
  double last_pump_ms_ = -1e9;
  bool display_quiet_ = false;  // the last pause saw nothing on the display connection
  std::vector<Keystroke> typed_;

  // Sound.
  bool speaker_due_ = false;  // the sound output is to open once the window has shown a frame
  bool muted_ = false;
  std::unique_ptr<sdl::Speaker> speaker_;

  std::unique_ptr<Terminal> terminal_;
};

}  // namespace pc
