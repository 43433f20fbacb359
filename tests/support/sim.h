#pragma once

#include <string>
#include <vector>

// The snapshots are read back with read_png.
#include "support/picture.h"

namespace testing_support {

struct SimRun {
  int status = -1;
  std::vector<std::string> trace;  // lines without their time stamps
  std::vector<std::string> timed_trace;
  std::string errors;  // what the runner wrote to standard error
};

// A line of the timed trace ("12.345 sound 3500"): its time in ms, and its event.
inline double time_of(const std::string& timed_line) {
  return std::stod(timed_line);
}
inline std::string event_of(const std::string& timed_line) {
  return timed_line.substr(timed_line.find(' ') + 1);
}

// A fresh scratch directory for one test.
std::string scratch_dir();

// Runs vellmora-sim with `options` on `script` and gathers its trace and exit status.
SimRun run_sim(const std::string& options, const std::string& script);

}  // namespace testing_support
