#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/host/host.h"
#include "pc/host/virtual/script.h"

namespace pc::virt {

// The run has gone past its time limit without ending.
struct LimitReached {};

struct Options {
  Adapter adapter = Adapter::vga;
  bool mouse = true;
  std::int64_t clock = 1000000000;  // calendar seconds at the start
  double limit_ms = 600000;
};

// One tone of the speaker, from start to end in virtual milliseconds (end < 0 while sounding).
struct Tone {
  int hz;
  double start_ms;
  double end_ms;
};

// A headless PC: scripted input, a virtual clock, a recorded speaker, PNG snapshots and a trace.
// The clock moves only by waits and by 0.01 ms per keyboard or mouse poll; drawing is free, and
// a wait ends exactly when the next scripted input arrives.
class VirtualHost : public Host {
 public:
  VirtualHost(Options options, std::vector<ScriptEvent> script, std::FILE* trace = nullptr);

  Adapter adapter() override { return options_.adapter; }
  bool open_display(Framebuffer& screen) override;
  void close_display() override;
  bool frame_pending() override;
  void show_frame() override;
  void set_pointer_visible(bool visible) override;

  bool has_mouse() override { return options_.mouse; }
  void pump(InputPort& input) override;

  double now_ms() override { return double(now_us_) / 1000.0; }
  void poll_tick() override;
  void sleep_until(double deadline_ms) override;
  std::int64_t calendar_time() override;

  void start_tone(int hz) override;
  void stop_tone() override;

  void console_clear() override;
  void console_write(int colour, std::string_view text) override;
  void stdout_write(std::string_view text) override;

  bool tracing() override { return trace_ != nullptr; }
  void trace(std::string_view event) override;

  // Runs the shots still due after the program ended, on the last picture it showed.
  void finish();

  const std::vector<Tone>& tones() const { return tones_; }
  const Framebuffer& last_picture() const { return last_picture_; }
  bool pointer_visible() const { return pointer_visible_; }
  // Messages about shots that could not be written.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  void advance_to(std::int64_t us);
  void apply(const ScriptEvent& e, InputPort& input);
  void shoot(const ScriptEvent& e);

  Options options_;
  std::vector<ScriptEvent> script_;
  std::size_t next_ = 0;
  std::FILE* trace_;
  std::int64_t now_us_ = 0;
  std::int64_t limit_us_;
  Framebuffer* screen_ = nullptr;
  Framebuffer last_picture_;
  unsigned buttons_ = 0;  // held down, as the script has them
  bool pointer_visible_ = false;
  std::vector<Tone> tones_;
  std::vector<std::string> problems_;
};

// A text as the trace shows it: in double quotes, control characters and bytes above 126
// escaped.
std::string quoted(std::string_view text);

}  // namespace pc::virt
