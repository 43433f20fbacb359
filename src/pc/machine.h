#pragma once

#include <cstdarg>
#include <cstdint>
#include <limits>

#include "pc/devices/random_generator.h"
#include "pc/devices/text_console.h"
#include "pc/dos/mouse_driver.h"
#include "pc/frame_pacer.h"
#include "pc/graphics/graphics_state.h"
#include "pc/host/host.h"
#include "pc/input_port.h"

namespace pc {

// The PC: its devices, in one object, and the host it runs on. Every poll and every wait of
// the program comes through here, where the rules of input and of showing frames apply the
// same on every host.
class Machine {
 public:
  void attach(Host& host);
  void detach();
  Host& host() { return *host_; }

  // The display for the graphics screen: open (false when the host has none), and closed.
  bool open_display(Framebuffer& screen);
  void close_display();
  // Shows the screen if there is a frame to show and one is due.
  void present();

  // One keyboard or mouse poll: charge its cost, show the screen if due, take in new input.
  void poll();
  // A poll that found nothing waits here, about a millisecond or until input arrives (longer
  // once nothing has come for a while, as the host allows; input still ends it at once).
  void idle();
  // Blocks until `deadline_ms` on the host clock; input arriving meanwhile is kept.
  void wait_until(double deadline_ms);
  // Blocks until `deadline_ms` or until input arrives, whichever comes first.
  void wait_for_input(double deadline_ms);

  // The speaker set to `hz`, or silenced, each change at its moment on the speaker's clock.
  void start_tone(int hz);
  void stop_tone();

  // A line of the event trace, formatted only when the host keeps one.
  void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

  InputPort input;
  Graphics graphics;
  TextConsole console;
  RandomGenerator random;
  MouseDriver mouse;
  std::uint64_t mouse_seen = 0;  // input arrivals the last mouse read had seen

 private:
  // Takes in what the host reports; a request to quit ends the program here.
  void pump();
  // Sleeps toward `deadline_ms`, taking input in, showing frames as they fall due; returns
  // early on input if `end_on_input`.
  void wait(double deadline_ms, bool end_on_input);
  // The time a sleep toward `deadline_ms` must end by for the PC's own sake: a frame falling
  // due, a short click's button to be let go.
  double wake_by(double deadline_ms);
  // When a tone change made now sounds: see machine.cpp.
  double tone_moment();

  Host* host_ = nullptr;
  FramePacer frames_;
  // The speaker's clock: the moment of the last tone change, whether the program has waited or
  // polled since, and where the sleep that ended last was to end, if it got there and nothing
  // has been polled since.
  double tone_ms_ = -std::numeric_limits<double>::infinity();
  bool waited_since_tone_ = true;
  double slept_to_ms_ = -std::numeric_limits<double>::infinity();
  std::uint64_t presses_seen_ = 0;  // keys and button presses the host has been told of
};

Machine& machine();

}  // namespace pc
