// The speaker's clock, the same for every host: which moment each tone change gets from the
// program's waits and polls, and when the host's speaker is woken for a tone to come.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/input_port.h"
#include "pc/machine.h"

namespace pc {
namespace {

struct Change {
  int hz;  // 0: stopped
  double at_ms;
  bool operator==(const Change&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Change& c) {
  return out << c.hz << " Hz at " << c.at_ms << " ms";
}

// A host on a clock of its own whose sleeps end `late_ms` after their time (or after the next
// input, which cuts them short), as on a busy machine. It records what the PC tells its speaker.
class SpeakerHost final : public Host {
 public:
  struct Input {
    double at_ms;
    std::function<void(InputPort&, double)> report;
  };
  std::vector<Input> inputs;
  double now = 0.0;
  double late_ms = 0.0;
  std::vector<Change> changes;
  int wakes = 0;

  Adapter adapter() override { return Adapter::none; }
  bool open_display(Framebuffer&) override { return false; }
  void close_display() override {}
  bool frame_pending() override { return false; }
  void show_frame() override {}
  void set_pointer_visible(bool) override {}
  bool has_mouse() override { return true; }
  void pump(InputPort& input) override {
    while (next_ < inputs.size() && inputs[next_].at_ms <= now) {
      inputs[next_].report(input, now);
      ++next_;
    }
  }
  double now_ms() override { return now; }
  void sleep_until(double deadline_ms) override {
    double wake = deadline_ms;
    if (next_ < inputs.size()) wake = std::min(wake, inputs[next_].at_ms);
    now = std::max(now, wake) + late_ms;
  }
  std::int64_t calendar_time() override { return 0; }
  void start_tone(int hz, double at_ms) override { changes.push_back({hz, at_ms}); }
  void stop_tone(double at_ms) override { changes.push_back({0, at_ms}); }
  void wake_speaker() override { ++wakes; }
  void console_clear() override {}
  void console_write(int, std::string_view) override {}
  void stdout_write(std::string_view) override {}

 private:
  std::size_t next_ = 0;
};

class SpeakerClock : public ::testing::Test {
 protected:
  SpeakerHost host_;
  Machine& m_ = machine();
  void SetUp() override { m_.attach(host_); }
  void TearDown() override { m_.detach(); }
};

// What the program does, one step at a time.
using Step = std::function<void(SpeakerHost&, Machine&)>;
Step tone(int hz) {
  return [hz](SpeakerHost&, Machine&) { hz ? sound(unsigned(hz)) : nosound(); };
}
// Drawing: time passes, with neither a wait nor a poll.
Step draw(double ms) {
  return [ms](SpeakerHost& h, Machine&) { h.now += ms; };
}
// A delay of `ms`, whose sleeps end `late_ms` after their time.
Step wait(double ms, double late_ms = 0.0) {
  return [ms, late_ms](SpeakerHost& h, Machine& m) {
    h.late_ms = late_ms;
    m.wait_until(h.now + ms);
    h.late_ms = 0.0;
  };
}
const Step poll = [](SpeakerHost&, Machine& m) { m.poll(); };
const Step idle = [](SpeakerHost& h, Machine& m) {
  h.late_ms = 0.5;  // a poll's pause is never exact
  m.idle();
  h.late_ms = 0.0;
};

TEST_F(SpeakerClock, EachChangeGetsItsMomentFromTheWaitsAndPolls) {
  struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<Change> heard;
  } const cases[] = {
      {"changes with no wait or poll between them are one moment, however long the drawing",
       {wait(10), tone(440), draw(7), tone(0), draw(2), tone(880)},
       {{440, 10}, {0, 10}, {880, 10}}},
      {"a poll separates them",
       {tone(440), draw(5), poll, tone(0), draw(3), poll, draw(1), tone(880)},
       {{440, 0}, {0, 5}, {880, 9}}},
      {"a wait separates them, and lasts what it said",
       {tone(440), draw(3), wait(100), tone(0)},
       {{440, 0}, {0, 103}}},
      {"a sleep that ended late, within the margin: the change is at the sleep's end",
       {tone(440), wait(100, 15), tone(0), draw(2), tone(880)},
       {{440, 0}, {0, 100}, {880, 100}}},
      {"a sleep that ended later than that: the change is at the time it came",
       {tone(440), wait(100, 15.5), tone(0)},
       {{440, 0}, {0, 115.5}}},
      {"a poll after a late sleep: the change is at the time it came",
       {tone(440), wait(100, 10), poll, tone(0)},
       {{440, 0}, {0, 110}}},
      {"a poll's pause separates them and keeps no time of its own",
       {tone(440), draw(4), idle, tone(0)},
       {{440, 0}, {0, 5.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpeakerHost host;
    m_.attach(host);
    for (const Step& step : c.steps) step(host, m_);
    EXPECT_EQ(host.changes, c.heard);
  }
}

TEST_F(SpeakerClock, AKeyOrAButtonPressWakesTheSpeakerOnce) {
  const auto key = [](InputPort& p, double) { p.key({'k', 0x25}); };
  const auto buttons = [](unsigned down) {
    return [down](InputPort& p, double now) { p.buttons(down, now); };
  };
  const auto pointer = [](InputPort& p, double) { p.pointer(100, 50); };
  struct {
    const char* what;
    std::vector<SpeakerHost::Input> inputs;  // all at the same time, taken in by one poll
    int wakes;
  } const cases[] = {
      {"a key", {{0, key}}, 1},
      {"a button press", {{0, buttons(1)}}, 1},
      {"a key and a click at once: one wake", {{0, key}, {0, buttons(1)}, {0, buttons(0)}}, 1},
      {"a pointer's move", {{0, pointer}}, 0},
      {"nothing", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpeakerHost host;
    host.inputs = c.inputs;
    m_.attach(host);
    m_.poll();
    EXPECT_EQ(host.wakes, c.wakes);
    m_.poll();
    EXPECT_EQ(host.wakes, c.wakes) << "woken again by the same input";
  }
}

TEST_F(SpeakerClock, AReleaseDoesNotWakeTheSpeaker) {
  host_.inputs = {{10, [](InputPort& p, double now) { p.buttons(1, now); }},
                  {500, [](InputPort& p, double now) { p.buttons(0, now); }}};
  m_.wait_until(100.0);
  EXPECT_EQ(host_.wakes, 1);
  m_.wait_until(1000.0);
  EXPECT_EQ(host_.wakes, 1) << "the button let go, and its hold over";
}

}  // namespace
}  // namespace pc
