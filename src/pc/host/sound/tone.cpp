#include "pc/host/sound/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc::sound {

namespace {

// Harmonics close to the Nyquist frequency would sit on the edge of the output filters; and
// very low tones would otherwise ask for hundreds of harmonics, where a few dozen sound the same.
constexpr double kBandEdge = 0.45;
constexpr int kMaxHarmonics = 128;

// The phasors are recomputed exactly at every block of this many samples, so that their
// rounding errors cannot build up.
constexpr int kBlock = 256;

}  // namespace

SquareTone::SquareTone(int sample_rate, float amplitude)
    : rate_(std::max(sample_rate, 1)),
      amplitude_(amplitude),
      gain_step_(1.0f / std::max(1.0f, 0.001f * float(rate_))) {}

void SquareTone::retune(int hz) {
  hz_ = hz;
  weight_.clear();
  step_cos_.clear();
  step_sin_.clear();
  if (hz <= 0) return;
  const double limit = kBandEdge * rate_;
  for (int k = 1; double(k) * hz < limit && int(weight_.size()) < kMaxHarmonics; k += 2) {
    const double step = 2.0 * std::numbers::pi * k * hz / rate_;
    weight_.push_back(float(4.0 / (std::numbers::pi * k)));
    step_cos_.push_back(float(std::cos(step)));
    step_sin_.push_back(float(std::sin(step)));
  }
  cos_.resize(weight_.size());
  sin_.resize(weight_.size());
}

void SquareTone::render(float* out, int count, int hz) {
  if (hz < 0) hz = 0;
  const bool on = hz > 0;
  // A stop fades out the tone that was sounding; a start or change of pitch takes over at once.
  if (on && hz != hz_) retune(hz);
  while (count > 0) {
    const int n = std::min(count, kBlock);
    if (weight_.empty() || (!on && gain_ == 0.0f)) {
      std::fill(out, out + n, 0.0f);
      if (!on && hz_ != 0) retune(0);  // faded out: forget it, so a restart begins afresh
    } else {
      const std::size_t harmonics = weight_.size();
      for (std::size_t h = 0; h < harmonics; ++h) {
        const double angle = 2.0 * std::numbers::pi * double(2 * h + 1) * phase_;
        cos_[h] = float(std::cos(angle));
        sin_[h] = float(std::sin(angle));
      }
      for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (std::size_t h = 0; h < harmonics; ++h) {
          sum += weight_[h] * sin_[h];
          const float c = cos_[h] * step_cos_[h] - sin_[h] * step_sin_[h];
          sin_[h] = sin_[h] * step_cos_[h] + cos_[h] * step_sin_[h];
          cos_[h] = c;
        }
        gain_ = on ? std::min(1.0f, gain_ + gain_step_) : std::max(0.0f, gain_ - gain_step_);
        out[i] = amplitude_ * gain_ * sum;
      }
      phase_ += double(n) * hz_ / rate_;
      phase_ -= std::floor(phase_);
    }
    out += n;
    count -= n;
  }
}

}  // namespace pc::sound
