#pragma once

// The reveals in a recording of the program's sound, timed by the recording's own samples: each
// a low tone, then a high one, as the ball sounds them.

#include <string>
#include <vector>

namespace pulse_test {

struct Tone {
  double hz;
  double start;  // the sample where its sound began to rise
  double stop;   // the sample where it began to fade out
};

struct Reveal {
  Tone low, high;
  // From the low tone's stop to the high tone's start: the silence between them, in samples.
  double gap() const { return high.start - low.stop; }
};

struct Heard {
  std::vector<Reveal> reveals;
  // Sound that is not a reveal, or one that could not be measured; one line each.
  std::vector<std::string> problems;
};

// `samples` are mono, `rate` a second; silence is taken as anything below 1e-4 of full scale.
Heard listen(const std::vector<float>& samples, double rate);

}  // namespace pulse_test
