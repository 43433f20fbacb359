#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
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
  // Waits and fruitless polls in a row after which a program with no input to come is taken to
  // be waiting for it for ever: far more than any loop of the program takes to act on the input
  // it has (a button held down, the pointer on a label).
  int settled_waits = 1000;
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
//
// Once the script has no input left and the program has done nothing but poll and wait for
// Options::settled_waits in a row, nothing it could see will ever change again: the clock goes
// straight on to the next shot, or to the limit, where a crawl of a millisecond a poll would
// have come all the same.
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

  using Host::start_tone;
  using Host::stop_tone;
  void start_tone(int hz, double at_ms) override;
  void stop_tone(double at_ms) override;

  void console_clear() override;
  void console_write(int colour, std::string_view text) override;
  void stdout_write(std::string_view text) override;

  // Every event is traced, kept or not: each one is something the program did.
  bool tracing() override { return true; }
  void trace(std::string_view event) override;

  // Runs the shots still due after the program ended, on the last picture it showed.
  void finish();

  const std::vector<Tone>& tones() const { return tones_; }
  bool pointer_visible() const { return pointer_visible_; }
  // Messages about shots that could not be written, each with the reason.
  const std::vector<std::string>& problems() const { return problems_; }
  // The errno of the first line the trace file did not take (0: none failed so far).
  int trace_error() const { return trace_error_; }

 protected:
  // Whether the script still holds input (shots aside) that has not arrived yet.
  bool input_left() const { return next_ < input_end_; }
  // When the next scripted event arrives, if one is left.
  std::optional<double> next_event_ms() const;
  // Waits and fruitless polls since the program last did anything.
  int quiet_waits() const { return quiet_; }
  // The program did something: drew, traced, sounded, read the calendar, got input.
  void busy() { quiet_ = 0; }
  // A wait of a program that has settled (see above) may move the clock on here: true when it
  // did, and the wait is over. With no input left, it goes on to the next shot, or the limit.
  virtual bool settle();
  // Moves the clock on to `us`; past the limit, it stops there and throws LimitReached.
  void advance_to(std::int64_t us);

 private:
  void apply(const ScriptEvent& e, InputPort& input);
  void shoot(const ScriptEvent& e);

  Options options_;
  std::vector<ScriptEvent> script_;
  std::size_t next_ = 0;
  std::size_t input_end_ = 0;  // one past the script's last event that is not a shot
  std::size_t shot_end_ = 0;   // one past its last shot
  int quiet_ = 0;
  std::FILE* trace_;
  int trace_error_ = 0;
  std::int64_t now_us_ = 0;
  std::int64_t limit_us_;
  Framebuffer* screen_ = nullptr;
  Framebuffer last_picture_;  // as the display closed, for the shots still to come
  unsigned buttons_ = 0;      // held down, as the script has them
  bool pointer_visible_ = false;
  std::vector<Tone> tones_;
  std::vector<std::string> problems_;
};

// A text as the trace shows it: in double quotes, control characters and bytes above 126
// escaped.
std::string quoted(std::string_view text);

}  // namespace pc::virt
