#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace pc::sdl {

// The PC speaker on the desktop's sound output. When no output device can be had, or no thread
// to keep it on (the user's limit of processes reached), it stays silent; the program cannot
// tell, and its timing is the same.
//
// Everything of the output runs on a thread of the speaker's own, never in the program's
// waits: the audio subsystem's start, which may wait for a sound server, and every opening and
// closing of the device. The output rests while the speaker is silent: two seconds after the
// last tone (or the last key or click) it is closed, so that the desktop's sound server has
// nothing of ours to play and the sound hardware may sleep. A tone always follows a key or a
// click, so `wake` at each one opens it again in time for the tone; a tone made while it still
// opens waits and then plays whole.
class Speaker {
 public:
  // `amplitude` is the square wave's level, 0..1 of full scale. The output opens at once, on
  // the speaker's thread; when that thread cannot be started, the speaker is silent for good,
  // and take_problem says why.
  explicit Speaker(float amplitude);
  // Lets a tone still sounding fade out into the output, then closes it; gives up waiting for
  // a sound output that does not answer (a sound server stopped), which is then left behind.
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // The speaker sounds `hz` (0: silent) from `at` on. Returns at once; the sound follows two
  // output buffers later (some 20 ms), to the sample as timed.
  void start(int hz, std::chrono::steady_clock::time_point at);
  void stop(std::chrono::steady_clock::time_point at) { start(0, at); }
  // Muted, the output is silent within a buffer; the tones go on unheard, to the same timing.
  void set_muted(bool muted);
  // A key or a click: a tone may follow.
  void wake();
  // Why there is no sound output, when it could not be had; empty otherwise. Each reason is
  // told once.
  std::string take_problem();
  // Whether the output is open now (it rests after a silence).
  bool open() const;

  // Whether a speaker was left behind, its thread stuck in the sound output: the audio
  // subsystem must not be shut down then, or the shutdown would be stuck in it too.
  static bool left_stuck();

 private:
  struct Output;
  static void keep(std::shared_ptr<Output> output);

  int hz_ = 0;  // as the program last set it
  std::shared_ptr<Output> output_;
  std::thread keeper_;
};

}  // namespace pc::sdl
