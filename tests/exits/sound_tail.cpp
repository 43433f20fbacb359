// Sums up a recording of the program's sound as SDL's file output writes it (mono 32-bit
// floats at RATE samples a second): how long it is, how much of it sounds, and how long the
// silence at its end lasts. Prints "LENGTH_MS SOUND_MS SILENT_TAIL_MS SILENT_TAIL_SAMPLES", the
// times to 0.1 ms.
//
// Usage: sound_tail FILE RATE
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE RATE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sound_tail: cannot read %s\n", argv[1]);
    return 1;
  }
  const double rate = std::atof(argv[2]);
  if (rate <= 0.0) {
    std::fprintf(stderr, "sound_tail: bad rate %s\n", argv[2]);
    return 2;
  }
  in.seekg(0, std::ios::end);
  const std::size_t count = std::size_t(in.tellg()) / sizeof(float);
  in.seekg(0);
  std::vector<float> samples(count);
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(count * sizeof(float)));

  // Far below any level the speaker plays at (its ramps included), far above silence, which
  // the tone writes as exact zeros.
  constexpr float kAudible = 1e-4f;
  std::size_t sounding = 0;
  std::size_t after_last = 0;  // index just past the last audible sample
  for (std::size_t i = 0; i < count; ++i) {
    if (std::fabs(samples[i]) > kAudible) {
      ++sounding;
      after_last = i + 1;
    }
  }
  const double ms = 1000.0 / rate;
  std::printf("%.1f %.1f %.1f %zu\n", double(count) * ms, double(sounding) * ms,
              double(count - after_last) * ms, count - after_last);
  return 0;
}
