#pragma once

#include <vector>

namespace pc::sound {

// The PC speaker's square wave, made of its odd harmonics below the Nyquist frequency so that
// high tones do not fold back as audible aliases. Starts and stops ramp over about a
// millisecond, to keep them from clicking without blurring their timing.
class SquareTone {
 public:
  explicit SquareTone(int sample_rate, float amplitude = 0.2f);

  // Writes `count` samples of the tone at `hz`; 0 (or any frequency without a harmonic below
  // the Nyquist frequency) is silence. A new frequency takes over at once, in phase.
  void render(float* out, int count, int hz);

  int rate() const { return rate_; }
  // True when the last sample written was silence: no tone, or its fade-out played to the end.
  bool silent() const { return gain_ == 0.0f; }

 private:
  void retune(int hz);

  int rate_;
  float amplitude_;
  int hz_ = 0;          // the frequency sounding (kept through the fade-out of a stop)
  double phase_ = 0.0;  // of the fundamental, in cycles, [0, 1)
  float gain_ = 0.0f;   // fade in/out, 0..1
  float gain_step_;
  // Per odd harmonic 2k+1: weight, and the rotation of one sample.
  std::vector<float> weight_, step_cos_, step_sin_;
  std::vector<float> cos_, sin_;  // running phasors within one block
};

}  // namespace pc::sound
