#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/host/host.h"

namespace pc {

// The PC in a web page: the screen on a canvas, keys and mouse from the page, the speaker on
// WebAudio, and the clock of the page. Every wait gives the browser its event loop back until
// its time comes or input arrives (the page then wakes it at once), so the page stays
// responsive and a waiting program costs next to nothing.
//
// The page (web/shell.html with page.js) keeps the canvas at the largest whole scale
// that fits, offers fullscreen (Alt+Enter does the same), starts the sound at the first key or
// click, and says so when the program has ended, offering to start it again.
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

  void start_tone(int hz) override;
  void stop_tone() override;

  void console_clear() override {}
  void console_write(int colour, std::string_view text) override;
  void stdout_write(std::string_view text) override;

  // Called by the page's event handlers (in browser_host.cpp): input as it arrives. key_down
  // tells whether the key was the PC's (or the host's), not the browser's.
  bool key_down(const char* key, const char* code, bool ctrl, bool alt, bool meta);
  void key_up(const char* code);
  // The pointer at (x_css, y_css) on a canvas css_width x css_height (css_width 0: the place
  // is not known, only the buttons count), with `buttons` down.
  void mouse(int x_css, int y_css, int css_width, int css_height, unsigned buttons);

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
  std::vector<Event> events_;
  bool left_alt_ = false, right_alt_ = false;
};

}  // namespace pc
