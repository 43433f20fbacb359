// The PC's rules of input and waiting, the same for every host: tested here once, on a host
// that reports scripted raw events on a clock of its own.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/exit.h"
#include "pc/input_port.h"
#include "pc/machine.h"

namespace pc {
namespace {

// --- the input port alone: sequences of raw events and what the PC then sees ---

struct Step {
  // Passed both to the report and to the update after it, so a step without a report can still end
  // a button's hold.
  double at_ms;
  std::function<void(InputPort&, double)> report;  // nullptr: only time passes
  // Then, as the PC sees it:
  int x, y;
  // A bit mask: 1 and 2 are separate buttons, 3 is both down.
  unsigned buttons;
  int news;  // arrivals since the start
};

void key(InputPort& p, double) {
  p.key({'k', 0x25});
}
// Builds a report in the form that Step and EventHost::Event share, so both kinds of test use the
// same helpers.
auto pointer(int x, int y) {
  return [x, y](InputPort& p, double) { p.pointer(x, y); };
}
// Takes the full set of buttons now down, not a change: 0 means all are up. The time goes along
// because a hold is measured from the press.
auto buttons(unsigned down) {
  return [down](InputPort& p, double now) { p.buttons(down, now); };
}

// In the second-button case, the press at 40 ms moves the end of the hold to 40 + 50 = 90 ms. Both
// buttons show until then and go together, which counts as one arrival. In the pointer case, x =
// 640 is held to 639, where the pointer already is, so the count stays at 3.
TEST(InputPort, RulesForEveryHost) {
  struct {
    const char* what;
    double shortest_press_ms;
    std::vector<Step> steps;
  } const cases[] = {
      {"the pointer is held on the screen; a move that goes nowhere is no news",
       50.0,
       {{0, pointer(100, 50), 100, 50, 0, 1},
        {1, pointer(-30, 900), 0, 479, 0, 2},
        {2, pointer(700, -1), 639, 0, 0, 3},
        {3, pointer(640, 0), 639, 0, 0, 3},
        {4, pointer(639, 0), 639, 0, 0, 3}}},
      {"a quick click shows its button down for 50 ms, then lets it go by itself",
       50.0,
       {{10, buttons(1), 0, 0, 1, 1},
        {11, buttons(0), 0, 0, 1, 1},
        {59.9, nullptr, 0, 0, 1, 1},
        {60, nullptr, 0, 0, 0, 2}}},
      {"a button held longer than that goes when it is let go",
       50.0,
       {{0, buttons(1), 0, 0, 1, 1}, {80, nullptr, 0, 0, 1, 1}, {90, buttons(0), 0, 0, 0, 2}}},
      {"a second button pressed during the hold is held from its own press",
       50.0,
       {{0, buttons(1), 0, 0, 1, 1},
        {1, buttons(0), 0, 0, 1, 1},
        {40, buttons(2), 0, 0, 3, 2},
        {41, buttons(0), 0, 0, 3, 2},
        {89.9, nullptr, 0, 0, 3, 2},
        {90, nullptr, 0, 0, 0, 3}}},
      {"where clicks come exactly as made (the virtual PC), nothing is held",
       0.0,
       {{10, buttons(1), 0, 0, 1, 1},
        {10.5, buttons(0), 0, 0, 0, 2},
        {11, buttons(0), 0, 0, 0, 2}}},
      {"every key is news, kept or lost", 50.0, {{0, key, 0, 0, 0, 1}, {0, key, 0, 0, 0, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InputPort port;
    port.set_shortest_press(c.shortest_press_ms);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.at_ms);
      if (s.report) s.report(port, s.at_ms);
      // Holds run out here, so it must follow the report and run even when nothing was reported.
      port.update(s.at_ms);
      EXPECT_EQ(port.mouse().x, s.x);
      EXPECT_EQ(port.mouse().y, s.y);
      EXPECT_EQ(port.mouse().buttons, s.buttons);
      EXPECT_EQ(port.arrivals(), std::uint64_t(s.news));
    }
  }
}

TEST(InputPort, TheBiosBufferLosesTheSixteenthKeyAndOwesTheScanCodeOfAKeyWithoutCharacter) {
  InputPort port;
  port.key({0, 59});  // F1
  // Nineteen letters, b to t. With F1 that makes 20 arrivals, but the buffer keeps 15 keys: F1 and
  // b to o. The letters p to t are lost, though they still count as news.
  for (int i = 1; i < 20; ++i) port.key({std::uint8_t('a' + i), 0});
  EXPECT_EQ(port.arrivals(), 20u);
  Keyboard& k = port.keyboard();
  EXPECT_EQ(k.size(), Keyboard::kCapacity);
  // A key without a character takes two reads: first 0, then its scan code. pending() tells that
  // the second half is still owed.
  EXPECT_EQ(k.read(), 0);
  EXPECT_TRUE(k.pending());
  EXPECT_EQ(k.read(), 59);
  std::string rest;
  while (k.ready()) rest += char(k.read());
  EXPECT_EQ(rest, "bcdefghijklmno");
}

TEST(InputPort, PausesGrowOnlyOnceInputHasBeenQuietAWhile) {
  InputPort port;
  const double quiet = 20.0;
  EXPECT_EQ(port.pause_ms(0.0, 1.0, quiet), 1.0);
  EXPECT_EQ(port.pause_ms(InputPort::kSettleMs - 1.0, 1.0, quiet), 1.0);
  // The limit is inclusive: at exactly kSettleMs of quiet the longer pause applies.
  EXPECT_EQ(port.pause_ms(InputPort::kSettleMs, 1.0, quiet), quiet);
  // A key carries no time, so the port dates it from the next pause_ms call, here 300.
  port.key({'x', 0});
  EXPECT_EQ(port.pause_ms(300.0, 1.0, quiet), 1.0) << "news starts the quiet afresh";
  EXPECT_EQ(port.pause_ms(300.0 + InputPort::kSettleMs, 1.0, quiet), quiet);
  EXPECT_EQ(port.pause_ms(1000.0, 1.0, 0.0), 1.0) << "a host whose pauses never grow";
}

// --- the machine's waits on a host of raw events ---

// A host on a clock of its own: sleeps jump to their end or to the next event, whichever
// comes first; frames are counted.
class EventHost final : public Host {
 public:
  struct Event {
    double at_ms;
    std::function<void(InputPort&, double)> report;
  };
  // Must be in order of time: pump() stops at the first event that is still to come.
  std::vector<Event> events;
  std::vector<double> frames;  // when each was shown
  double interval_ms = 16.0;
  double now = 0.0;
  Framebuffer* screen = nullptr;

  Adapter adapter() override { return Adapter::vga; }
  bool open_display(Framebuffer& s) override {
    screen = &s;
    return true;
  }
  void close_display() override { screen = nullptr; }
  bool frame_pending() override { return screen && screen->changed(); }
  void show_frame() override {
    frames.push_back(now);
    screen->mark_presented();
  }
  double frame_interval_ms() override { return interval_ms; }
  void set_pointer_visible(bool) override {}
  bool has_mouse() override { return true; }
  void pump(InputPort& input) override {
    while (next_ < events.size() && events[next_].at_ms <= now) {
      events[next_].report(input, events[next_].at_ms);
      ++next_;
    }
  }
  double shortest_press_ms() override { return 50.0; }
  double now_ms() override { return now; }
  void sleep_until(double deadline_ms) override {
    double wake = deadline_ms;
    if (next_ < events.size()) wake = std::min(wake, events[next_].at_ms);
    now = std::max(now, wake);
  }
  double quiet_pause_ms() override { return 20.0; }
  std::int64_t calendar_time() override { return 0; }
  void start_tone(int, double) override {}
  void stop_tone(double) override {}
  void console_clear() override {}
  void console_write(int, std::string_view) override {}
  void stdout_write(std::string_view) override {}

 private:
  // The first event not yet delivered. It is not reset when a test replaces the events, so that is
  // done before any has been delivered.
  std::size_t next_ = 0;
};

class Waits : public ::testing::Test {
 protected:
  EventHost host_;
  Framebuffer screen_{640, 480};
  Machine& m_ = machine();
  // The display is opened here without the graphics library, so that presenting has a framebuffer
  // to show.
  void SetUp() override {
    m_.attach(host_);
    ASSERT_TRUE(m_.open_display(screen_));
  }
  void TearDown() override { m_.detach(); }
};

TEST_F(Waits, AtMostOneFramePerIntervalAndTheWaitShowsTheOneLeftPending) {
  screen_.put(0, 0, 1);
  m_.present();
  screen_.put(0, 0, 2);
  // 5 ms after the first frame is less than the 16 ms interval, so the second change stays pending
  // until 16.
  host_.now = 5.0;
  m_.present();  // not yet due
  EXPECT_EQ(host_.frames, std::vector<double>{0.0});
  m_.wait_until(100.0);
  EXPECT_EQ(host_.frames, (std::vector<double>{0.0, 16.0})) << "shown when due, by the wait";
  EXPECT_EQ(host_.now, 100.0);
}

TEST_F(Waits, AWaitForInputEndsWithTheFirstNewsAndAnExactWaitKeepsIt) {
  host_.events = {{30.0, pointer(5, 5)}, {60.0, key}};
  m_.wait_for_input(1000.0);
  EXPECT_EQ(host_.now, 30.0);
  EXPECT_EQ(m_.input.mouse().x, 5);
  // The key at 60 neither ends this wait nor gets lost: it is pumped on the way and stays in the
  // buffer.
  m_.wait_until(200.0);
  EXPECT_EQ(host_.now, 200.0);
  EXPECT_TRUE(m_.input.keyboard().ready());
}

TEST_F(Waits, AHeldClickIsLetGoOnTimeEvenWithNothingElseToWakeFor) {
  // Press and release arrive in the same pump, yet the first wait must still end with the button
  // seen down. No event is left after that, so the machine has to work out its own wake-up at 10 +
  // 50 = 60 ms.
  host_.events = {{10.0, buttons(1)}, {10.0, buttons(0)}};
  m_.wait_for_input(1000.0);
  EXPECT_EQ(m_.input.mouse().buttons, 1u);
  const std::uint64_t news = m_.input.arrivals();
  m_.wait_for_input(1000.0);
  EXPECT_EQ(host_.now, 60.0) << "woken by the end of the hold";
  EXPECT_EQ(m_.input.mouse().buttons, 0u);
  EXPECT_GT(m_.input.arrivals(), news);
}

TEST_F(Waits, APollsPauseGrowsOnceQuietAndInputStillEndsIt) {
  m_.idle();
  EXPECT_EQ(host_.now, 1.0);
  host_.now = 300.0;
  m_.idle();
  EXPECT_EQ(host_.now, 320.0) << "quiet for 300 ms: the host's longer pause";
  // The pause begun at 320 would last until 340; the key cuts it at 325. That news also restarts
  // the quiet, so the next pause is 1 ms again.
  host_.events = {{325.0, key}};
  m_.idle();
  EXPECT_EQ(host_.now, 325.0) << "input ends the pause";
  m_.idle();
  EXPECT_EQ(host_.now, 326.0) << "and the pauses are short again";
}

TEST_F(Waits, ClosingTheWindowEndsTheProgramAtTheNextPump) {
  host_.events = {{40.0, [](InputPort& p, double) { p.quit(); }}};
  try {
    m_.wait_until(1000.0);
    // Reached only if the wait returns; the exit is expected as an exception thrown out of it at
    // 40 ms.
    FAIL() << "the wait went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(host_.now, 40.0);
  }
}

}  // namespace
}  // namespace pc
