#pragma once

#include <optional>
#include <string>

#include "pc/host/sdl/scaler.h"

namespace pc::sdl {

// What the desktop's command line asks of the window and the speaker. The program itself takes
// no command line: with no options, it runs exactly as it always has.
struct Options {
  bool fullscreen = false;
  std::optional<int> volume;  // 0..100; overrides VELLMORA_VOLUME
  bool mute = false;
  Scaling scaling = Scaling::integer;
};

struct CommandLine {
  enum class Action { run, help, version, bad };
  Action action = Action::run;
  Options options;
  std::string error;  // for `bad`: one line naming what was wrong, without a newline
};

// Reads the options with getopt_long, in the usual GNU forms (`--volume 60`, `--volume=60`,
// unique abbreviations). Words that are not options are ignored, as the DOS program ignored
// its command line. Prints nothing.
CommandLine parse_command_line(int argc, char** argv);

// The usage, for --help on standard output and after a bad option on standard error.
std::string usage_text();
// "Vellmora I 1.01.02" and a line on the build.
std::string version_text();

}  // namespace pc::sdl
