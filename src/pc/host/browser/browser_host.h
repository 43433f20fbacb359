#pragma once

#include <cstdint>
#include <string_view>

#include "pc/host/host.h"

namespace pc {

// The PC in a web page: the screen on a canvas, keys and mouse from the page, the speaker on
// WebAudio, and the clock of the page. Every wait gives the browser its event loop back until
// its time comes or input arrives (the page then wakes it at once), so the page stays
// responsive and a waiting program costs next to nothing.
//
// The page (web/shell.html with browser_host.js) keeps the canvas at the largest whole scale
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
  void present() override;
  void set_pointer_visible(bool visible) override;

  bool has_mouse() override { return true; }
  void pump(Input& input) override;

  double now_ms() override;
  void wait_until(double deadline_ms, Input& input) override;
  void idle(double max_ms, Input& input) override;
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
  void mouse(int x_css, int y_css, int css_width, int css_height, unsigned buttons, bool pressed);

 private:
  bool frame_pending() const;
  void draw();
  void sleep(double ms);

  Framebuffer* screen_ = nullptr;
  double frame_interval_ms_ = 1000.0 / 60.0;
  double next_frame_ms_ = 0.0;

  // Input arrived since the last pump, held for it.
  KeyboardBuffer keys_;
  MouseState mouse_;
  bool mouse_moved_ = false;
  bool left_alt_ = false, right_alt_ = false;
  unsigned buttons_down_ = 0;
  unsigned buttons_held_ = 0;  // pressed lately: shown down a while, even if already let go
  double held_until_ms_ = 0.0;
  std::uint64_t news_ = 0;  // input events taken in, for the idle pauses

  std::uint64_t idle_news_ = 0;
  double quiet_since_ms_ = 0.0;
};

}  // namespace pc
