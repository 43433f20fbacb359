#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pc/host/sound/tone.h"
#include "pc/host/sound/tone_timeline.h"

namespace pc::sdl {

// The PC speaker on the desktop's sound output. When no output device can be had it stays
// silent; the program cannot tell, and its timing is the same.
//
// The output rests while the speaker is silent: two seconds after the last tone (or the last
// key or click) it is closed, so that the desktop's sound server has nothing of ours to play
// and the sound hardware may sleep. A tone always follows a key or a click, so `wake` at each
// one opens it again in time for the tone; a tone made while it still opens waits and then
// plays whole. Opening and closing happen on a thread of the speaker's own, never in the
// program's waits.
class Speaker {
 public:
  // Opens the default output device (the audio subsystem must be up); silent if that fails.
  // `amplitude` is the square wave's level, 0..1 of full scale.
  explicit Speaker(float amplitude);
  // Lets a tone still sounding fade out into the output before closing it.
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Whether the output could be opened at all.
  bool audible() const { return audible_; }
  // The speaker sounds `hz` (0: silent) from `at` on. Returns at once; the sound follows two
  // output buffers later (some 20 ms), to the sample as timed.
  void start(int hz, std::chrono::steady_clock::time_point at);
  void stop(std::chrono::steady_clock::time_point at) { start(0, at); }
  // Muted, the output is silent within a buffer; the tones go on unheard, to the same timing.
  void set_muted(bool muted) { muted_.store(muted, std::memory_order_relaxed); }
  // A key or a click: a tone may follow.
  void wake();
  // Why the output, once rested, could not be opened again; empty if it could. Each reason is
  // told once.
  std::string take_problem();
  // Whether the output is open now (it rests after a silence).
  bool open() const { return device_.load() != 0; }

 private:
  static void fill(void* self, std::uint8_t* stream, int bytes);
  bool open_device();
  void close_device();
  void keep();

  const float amplitude_;
  bool audible_ = false;
  std::atomic<std::uint32_t> device_{0};
  int hz_ = 0;  // as the program last set it
  sound::ToneTimeline timeline_;
  std::atomic<bool> muted_{false};
  std::unique_ptr<sound::SquareTone> tone_;  // the audio thread's while the device runs

  // Shared with the keeper thread, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;     // a key or click (or a tone) asks for the output
  double woken_ms_ = 0.0;  // and when it last did
  bool quit_ = false;
  std::string problem_;  // to be told
  std::string told_;     // the last reason told, until the output opens again
  std::thread keeper_;
};

}  // namespace pc::sdl
