#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pc/host/sound/tone.h"
#include "pc/host/sound/tone_timeline.h"

namespace pc::sdl {

// The PC speaker on the desktop's sound output. When no output device can be had it stays
// silent; the program cannot tell, and its timing is the same.
class Speaker {
 public:
  // Opens the default output device (the audio subsystem must be up); silent if that fails.
  // `amplitude` is the square wave's level, 0..1 of full scale.
  explicit Speaker(float amplitude);
  // Lets a tone still sounding fade out into the output before closing it.
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  bool audible() const { return device_ != 0; }
  // Both return at once; the sound follows one output buffer later (some 20 ms), to the sample
  // as the program timed it.
  void start(int hz);
  void stop() { start(0); }
  // Muted, the output is silent within a buffer; the tones go on unheard, to the same timing.
  void set_muted(bool muted) { muted_.store(muted, std::memory_order_relaxed); }

 private:
  static void fill(void* self, std::uint8_t* stream, int bytes);

  std::uint32_t device_ = 0;
  int hz_ = 0;  // as the program last set it
  sound::ToneTimeline timeline_;
  std::atomic<bool> muted_{false};
  std::unique_ptr<sound::SquareTone> tone_;  // used by the audio thread only, once the device runs
};

}  // namespace pc::sdl
