// Whole sessions of the real program on the virtual PC, from random timed keys (any code, and
// extended keys), pointer moves (also far off the screen) and buttons in any order. Checked as
// the session runs:
// - list gives only 1 (another try) or 0 (Exit), and the tries are counted 1, 2, 3, ...;
// - no hide finds the pointer already hidden, and the host shows the pointer exactly when the
//   mouse driver's counter says so;
// - a T read by the choice bar makes it give 1 (Try again), even when an x or a click on
//   "Exit" comes after it in the same pass;
// - once the input is used up, an x typed while the choice bar waits, with no T read there,
//   always leads to the About screen's countdown and the end with status 0; and every session
//   that ends, ends so (status 1 on the failure screen, when there is no adapter).
//
// Time runs fast where nothing happens: once the program has only polled and waited for a
// while, the clock goes straight on to the next input; with none left, to the x at the bar, or
// the session stops, since the program waits for input that will not come.
//
// list and choicebar are watched through the linker's --wrap, so the program is run unchanged.
//
// Input: a set-up byte (bits 0-2 the adapter: 7 none, 4-6 EGA, else VGA; bits 3 and 4 both set
// take the mouse away; bit 5 takes the calendar clock from the next four bytes), then events,
// each a time step byte, an opcode byte and its arguments (see read_events).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main.h"
#include "pc/boot.h"
#include "pc/host/virtual/script.h"
#include "pc/host/virtual/virtual_host.h"
#include "pc/machine.h"
#include "support.h"
#include "trick/list_statics.h"

// The program's own functions, behind the wrappers below (see CMakeLists.txt).
extern "C" std::int16_t __real__ZN8vellmora4listEs(std::int16_t try_);
extern "C" std::int16_t __real__ZN8vellmora9choicebarERs(std::int16_t& button);

namespace {

using pc::virt::ScriptEvent;

constexpr std::size_t kMaxEvents = 64;
constexpr std::int64_t kMaxScriptUs = 120'000'000;
// The About screen's nine seconds, and some to spare, from the x typed at the bar.
constexpr double kAboutMs = 12000;
// Fruitless polls and waits in a row after which the program surely waits for new input: a
// button held on a label decides within eight.
constexpr int kSettledWaits = 32;

// Points worth aiming at: the ball's hit-test centre on VGA and on EGA, "Try again", "Exit".
constexpr int kSpots[][2] = {{123, 166}, {123, 123}, {138, 355}, {375, 352}};

class Session : public pc::virt::VirtualHost {
 public:
  Session(pc::virt::Options options, std::vector<ScriptEvent> script)
      : VirtualHost(options, std::move(script)), mouse_(options.mouse) {}

  void trace(std::string_view event) override;
  void pump(pc::InputPort& input) override;
  bool settle() override;

  // Diagnostics for a failed check: what the PC did last.
  void dump() const {
    for (const std::string& line : recent_) std::fprintf(stderr, "  %s\n", line.c_str());
  }

  // Called by the wrappers.
  void list_returned(std::int16_t try_, std::int16_t result);
  void bar_entered() {
    in_bar_ = true;
    t_read_ = false;
  }
  void bar_left(std::int16_t result);

  void finished(int status);
  void stopped_by_limit();
  // One line on how it went, for the regression log.
  void summary(const char* end) const {
    std::printf("  %s after %d tries%s\n", end, tries_, typed_x_ ? ", x typed at the bar" : "");
  }

 private:
  bool waiting_for_x() const { return in_bar_ && !typed_x_; }

  bool mouse_;
  int counter_ = -1;  // the driver's visibility counter, as the calls in the trace set it
  int tries_ = 0;
  int last_list_ = -1;
  bool in_bar_ = false;
  bool t_read_ = false;  // by the bar, since it was entered
  bool typed_x_ = false;
  int countdown_ = 0;  // "delay 1000" lines since the last try
  bool text_mode_ = false;
  std::deque<std::string> recent_;
};

Session* current = nullptr;

#define SESSION_CHECK(condition, ...)                            \
  do {                                                           \
    if (!(condition)) {                                          \
      dump();                                                    \
      ::fuzz::fail(__FILE__, __LINE__, #condition, __VA_ARGS__); \
    }                                                            \
  } while (0)

void Session::trace(std::string_view event) {
  VirtualHost::trace(event);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.3f ", now_ms());
  recent_.push_back(stamp + std::string(event));
  if (recent_.size() > 40) recent_.pop_front();

  if (event.starts_with("mouse ")) {
    // The host's pointer follows the previous call's counter.
    if (mouse_) {
      SESSION_CHECK(pointer_visible() == (counter_ == 0), "pointer %s with counter %d",
                    pointer_visible() ? "shown" : "hidden", counter_);
    }
    const std::string_view function = event.substr(6);
    if (function == "0") {
      counter_ = -1;
    } else if (function == "1") {
      if (counter_ < 0) ++counter_;
    } else if (function == "2") {
      SESSION_CHECK(counter_ == 0, "a hide with the pointer already hidden (counter %d)", counter_);
      --counter_;
    }
  } else if (event == "pointer on") {
    SESSION_CHECK(mouse_ && counter_ == 0, "pointer on with counter %d", counter_);
  } else if (event == "pointer off") {
    SESSION_CHECK(mouse_ && counter_ == -1, "pointer off with counter %d", counter_);
  } else if (event == "delay 1000") {
    ++countdown_;
  } else if (event == "text") {
    text_mode_ = true;
  } else if (in_bar_ && (event == "getch 116" || event == "getch 84")) {
    t_read_ = true;
  }
}

void Session::pump(pc::InputPort& input) {
  VirtualHost::pump(input);
  if (input_left() || quiet_waits() < kSettledWaits || !waiting_for_x()) return;
  // The input is used up and the bar waits for it.
  if (input.keyboard().ready()) return;
  input.key({'x', 0});
  typed_x_ = true;
  busy();
  recent_.push_back("(x typed)");
}

bool Session::settle() {
  if (const std::optional<double> next = next_event_ms()) {
    advance_to(std::llround(*next * 1000.0));
    return true;
  }
  if (waiting_for_x()) return false;  // the next pump types it
  // Nothing more will come: the program waits for ever.
  throw pc::virt::LimitReached{};
}

void Session::list_returned(std::int16_t try_, std::int16_t result) {
  SESSION_CHECK(try_ == tries_ + 1, "try %d after %d tries", try_, tries_);
  SESSION_CHECK(result == 0 || result == 1, "list gave %d", result);
  tries_ = try_;
  last_list_ = result;
  countdown_ = 0;
}

void Session::bar_left(std::int16_t result) {
  in_bar_ = false;
  if (t_read_) {
    // Try again wins over an x or a click on Exit later in the same pass.
    SESSION_CHECK(result == 1, "the bar gave %d after reading a T", result);
    typed_x_ = false;  // and the next bar gets an x of its own
    return;
  }
  SESSION_CHECK(!typed_x_ || result == 0, "the bar gave %d after an x", result);
}

void Session::finished(int status) {
  if (tries_ == 0) {
    // Only the failure screen ends before a try.
    SESSION_CHECK(status == 1, "status %d without a try", status);
    return;
  }
  SESSION_CHECK(status == 0, "status %d", status);
  SESSION_CHECK(last_list_ == 0, "ended after list gave %d", last_list_);
  SESSION_CHECK(countdown_ == 9, "ended after %d seconds of the About countdown", countdown_);
  SESSION_CHECK(text_mode_, "ended without closing the graphics");
  SESSION_CHECK(counter_ == 0, "ended with the pointer counter at %d", counter_);
}

void Session::stopped_by_limit() {
  SESSION_CHECK(!typed_x_, "the x typed at the bar did not end the program");
}

// The script. A time step below 192 is that many tenths of a millisecond, above it 50 ms for each
// step beyond 191. The opcode's low three bits: 0 and 1 keys (1 to 4 of them, from bits 3-4; a
// code 0 is followed by its scan code), 2 a move near the screen, 3 a move anywhere (two 32-bit
// ints), 4 a move near one of the spots, 5 a button down, 6 a button up, 7 a pause of up to a
// minute. Events past max_script_us are left out.
std::vector<ScriptEvent> read_events(fuzz::Bytes& in, std::int64_t& end_us) {
  std::vector<ScriptEvent> events;
  std::int64_t t = 0;
  while (!in.empty() && events.size() < kMaxEvents) {
    const std::uint8_t step = in.byte();
    t += step < 192 ? step * 100 : (step - 191) * 50'000;
    ScriptEvent e;
    const std::uint8_t op = in.byte();
    switch (op & 7) {
      case 0:
      case 1: {
        e.kind = ScriptEvent::Kind::key;
        for (int n = 1 + ((op >> 3) & 3); n > 0; --n) {
          pc::Keystroke k{in.byte(), 0};
          if (k.code == 0) k.scan = in.byte();
          e.keys.push_back(k);
        }
        break;
      }
      case 2:
        e.kind = ScriptEvent::Kind::move;
        e.x = int(in.u16() % 700) - 30;
        e.y = int(in.u16() % 520) - 20;
        break;
      case 3:
        e.kind = ScriptEvent::Kind::move;
        e.x = in.i32();
        e.y = in.i32();
        break;
      case 4: {
        e.kind = ScriptEvent::Kind::move;
        const auto& spot = kSpots[in.byte() % 4];
        e.x = spot[0] + std::int8_t(in.byte());
        e.y = spot[1] + std::int8_t(in.byte());
        break;
      }
      case 5:
      case 6:
        e.kind = (op & 7) == 5 ? ScriptEvent::Kind::down : ScriptEvent::Kind::up;
        e.button = 1u << (in.byte() % 3);
        break;
      default:
        // A pause: the next event comes up to a minute later.
        t += std::int64_t(in.u16()) * 1000;
        continue;
    }
    if (t > kMaxScriptUs) break;
    e.time_us = t;
    events.push_back(std::move(e));
  }
  end_us = std::min(t, kMaxScriptUs);
  return events;
}

}  // namespace

extern "C" std::int16_t __wrap__ZN8vellmora4listEs(std::int16_t try_) {
  const std::int16_t result = __real__ZN8vellmora4listEs(try_);
  current->list_returned(try_, result);
  return result;
}

extern "C" std::int16_t __wrap__ZN8vellmora9choicebarERs(std::int16_t& button) {
  current->bar_entered();
  const std::int16_t result = __real__ZN8vellmora9choicebarERs(button);
  current->bar_left(result);
  return result;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  const std::uint8_t setup = in.byte();
  pc::virt::Options options;
  const int adapter = setup & 7;
  options.adapter = adapter == 7   ? pc::Adapter::none
                    : adapter >= 4 ? pc::Adapter::ega
                                   : pc::Adapter::vga;
  options.mouse = (setup & 0x18) != 0x18;
  if (setup & 0x20) options.clock = in.i32();
  std::int64_t end_us = 0;
  std::vector<ScriptEvent> events = read_events(in, end_us);
  // A backstop only: the session stops itself once it has settled.
  options.limit_ms = double(end_us) / 1000.0 + 10 * kAboutMs;
  options.settled_waits = kSettledWaits;

  Session session(options, std::move(events));
  current = &session;
  std::string end;
  // Each input a run of its own, as vellmora-sim runs each script: list's static variables as
  // loading the program leaves them.
  vellmora::clear_list_statics();
  try {
    const int status = pc::boot(session, vellmora::main);
    session.finished(status);
    end = "status " + std::to_string(status);
  } catch (const pc::virt::LimitReached&) {
    session.stopped_by_limit();
    end = "stopped waiting at " + std::to_string(session.now_ms()) + " ms";
  }
#ifdef VELLMORA_FUZZ_REGRESSION
  session.summary(end.c_str());
#endif
  current = nullptr;
  return 0;
}
