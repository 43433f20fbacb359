// The desktop program: Vellmora I on a PC made of a window, the speaker and the terminal.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main.h"
#include "pc/boot.h"
#include "pc/host/sdl/command_line.h"
#include "pc/host/sdl/sdl_host.h"
#include "pc/host/standard_streams.h"

namespace {

constexpr int kStatusUsage = 2;

// Writes `text` to `to` and reports on standard error if it could not be written.
bool print(std::FILE* to, const std::string& text) {
  errno = 0;
  if (std::fputs(text.c_str(), to) >= 0 && std::fflush(to) == 0) return true;
  std::fprintf(stderr, "vellmora: cannot write to %s: %s\n",
               to == stdout ? "standard output" : "standard error",
               errno != 0 ? std::strerror(errno) : "write error");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  pc::hold_closed_standard_streams();
  // Read before anything opens: --help and --version need no display.
  const pc::sdl::CommandLine command_line = pc::sdl::parse_command_line(argc, argv);
  switch (command_line.action) {
    case pc::sdl::CommandLine::Action::help:
      return print(stdout, pc::sdl::usage_text()) ? 0 : 1;
    case pc::sdl::CommandLine::Action::version:
      return print(stdout, pc::sdl::version_text()) ? 0 : 1;
    case pc::sdl::CommandLine::Action::bad:
      print(stderr, "vellmora: " + command_line.error + "\n" + pc::sdl::usage_text());
      return kStatusUsage;
    case pc::sdl::CommandLine::Action::run:
      break;
  }
  pc::SdlHost host(command_line.options);
  return pc::boot(host, vellmora::main);
}
