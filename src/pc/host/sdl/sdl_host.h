#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pc/host/host.h"
#include "pc/host/sdl/clock.h"
#include "pc/host/sdl/command_line.h"

namespace pc {

class Terminal;

namespace sdl {
class Events;
class IdleWait;
class SpeakerLink;
class Video;
class Window;
}  // namespace sdl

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
//
// The work is done by parts of its own: sdl::Video (the video subsystem), sdl::Window (the
// window, its textures and frames), sdl::Events (the desktop's events as the PC's raw input),
// sdl::IdleWait (the sleeps) and sdl::SpeakerLink (the tones on the sound output). This class
// puts them together, answers the window's own keys with them and keeps the console.
class SdlHost final : public Host {
 public:
  explicit SdlHost(sdl::Options options = {});
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  Adapter adapter() override;
  bool open_display(Framebuffer& screen) override;
  void close_display() override;
  bool frame_pending() override;
  void show_frame() override;
  double frame_interval_ms() override;
  void set_pointer_visible(bool visible) override;

  bool has_mouse() override;
  void pump(InputPort& input) override;
  bool keys_possible() override;
  double shortest_press_ms() override;

  double now_ms() override { return clock_.now_ms(); }
  void sleep_until(double deadline_ms) override;
  void pause(double ms) override;
  double quiet_pause_ms() override;
  std::int64_t calendar_time() override;

  using Host::start_tone;
  using Host::stop_tone;
  void start_tone(int hz, double at_ms) override;
  void stop_tone(double at_ms) override;
  void wake_speaker() override;

  void console_clear() override;
  void console_write(int colour, std::string_view text) override;
  void stdout_write(std::string_view text) override;

 private:
  void open_speaker_when_shown();
  void tell_speaker_problem();
  Terminal& terminal();
  void report(const std::string& line);

  const sdl::Clock clock_;
  const std::unique_ptr<sdl::Video> video_;
  const std::unique_ptr<sdl::Window> window_;
  const std::unique_ptr<sdl::SpeakerLink> speaker_;
  const std::unique_ptr<sdl::Events> events_;
  const std::unique_ptr<sdl::IdleWait> wait_;
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace pc
