#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pc/host/host.h"

namespace pc {

// The PC in a web page: the screen on a canvas, keys and mouse from the page, the speaker on
// WebAudio, and the clock of the page. Every wait gives the browser its event loop back until
// its time comes or input arrives (the page then wakes it at once), so the page stays
// responsive and a waiting program costs next to nothing.
//
// The page (web/shell.html with page.js) fits the canvas into whatever room the window or screen
// gives it, offers fullscreen (Alt+Enter does the same) and a sound control (Ctrl+left Alt+M does
// the same), starts the sound at the first key, click or tap, and says so when the program has
// ended, offering to start it again. The program gets the keys while the canvas has the focus.
class BrowserHost final : public Host {
 public:
  BrowserHost();
  ~BrowserHost() override;
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;

  // The program has ended with `status`: the page says so.
  void ended(int status);

  Adapter adapter() override { return Adapter::vga; }
  bool open_display(Framebuffer& screen) override;
  void close_display() override;
  bool frame_pending() override;
  void show_frame() override;
  double frame_interval_ms() override { return 1000.0 / 60.0; }
  void set_pointer_visible(bool visible) override;

  bool has_mouse() override { return true; }
  void pump(InputPort& input) override;
  double shortest_press_ms() override;

  double now_ms() override;
  void sleep_until(double deadline_ms) override;
  double quiet_pause_ms() override;
  std::int64_t calendar_time() override;

  using Host::start_tone;
  using Host::stop_tone;
  void start_tone(int hz, double at_ms) override;
  void stop_tone(double at_ms) override;
  void wake_speaker() override;

  void console_clear() override {}
  void console_write(int colour, std::string_view text) override;
  void stdout_write(std::string_view text) override;

  // Called by the page's event handlers: input as it arrives. key_down tells whether the page
  // cancels the key's action in the browser (see browser::browser_keeps).
  bool key_down(const char* key, const char* code, bool ctrl, bool alt, bool meta);
  void key_up(const char* code);
  // The pointer (a mouse, a finger, a pen) on screen pixel (x, y), with `buttons` down.
  void pointer(int x, int y, unsigned buttons);

 private:
  // One event as the page delivered it, kept for the next pump.
  struct Event {
    enum class Kind { key, pointer, buttons } kind;
    Keystroke key{};
    int x = 0, y = 0;
    unsigned buttons = 0;
    double at_ms = 0.0;
  };
  void arrived(const Event& e);

  Framebuffer* screen_ = nullptr;
  std::unique_ptr<std::uint32_t[]> rgba_;  // the screen as the canvas takes it
  std::size_t rgba_size_ = 0;
  std::vector<Event> events_;
  bool left_alt_ = false, right_alt_ = false;
};

}  // namespace pc
