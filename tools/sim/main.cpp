// vellmora-sim: the real program on the virtual PC, driven by a script of timed inputs.

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main.h"
#include "pc/boot.h"
#include "pc/host/standard_streams.h"
#include "pc/host/virtual/script.h"
#include "pc/host/virtual/virtual_host.h"

namespace {

constexpr int kStatusUsage = 2;
constexpr int kStatusLimit = 3;
// A trace or a shot could not be written: whatever the program did, what it left is not all there.
constexpr int kStatusLostOutput = 4;

void usage(std::FILE* to) {
  std::fputs(
      "usage: vellmora-sim [--adapter vga|ega|none] [--no-mouse] [--clock SECONDS]\n"
      "                    [--trace FILE] [--limit MS] SCRIPT\n"
      "       vellmora-sim --help | --version\n"
      "SCRIPT is a file of lines 'MS ACTION ARGS...', or - for standard input.\n"
      "Actions: key K..., move X Y, down B, up B, shot FILE.\n",
      to);
}

int bad_option(const char* message, const char* value) {
  std::fprintf(stderr, "vellmora-sim: %s '%s'\n", message, value);
  usage(stderr);
  return kStatusUsage;
}

// Status 0 once standard output has taken what was printed, 1 (and why) if it could not.
int finish_output() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "vellmora-sim: cannot write to standard output: %s\n",
               errno != 0 ? std::strerror(errno) : "write error");
  return 1;
}

// A finite number: strtod also takes "nan" and "inf", which no clock or limit can be.
bool parse_number(const char* text, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && std::isfinite(out);
}

// The whole script from `fd`, through `reader`; false, with errno saying why, when it could not
// be read (a directory cannot). Reading stops at the first bad line.
bool read_script(int fd, pc::virt::ScriptReader& reader) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0 || !reader.feed(std::string_view(buffer, std::size_t(n)))) break;
  }
  reader.end();
  return true;
}

// Flushes and closes the trace, keeping the reason of the first failure: false if any line of it
// was lost.
bool close_trace(std::FILE* trace, int& error) {
  errno = 0;
  if ((std::fflush(trace) != 0 || std::ferror(trace)) && error == 0) error = errno ? errno : EIO;
  errno = 0;
  if (std::fclose(trace) != 0 && error == 0) error = errno ? errno : EIO;
  return error == 0;
}

}  // namespace

int main(int argc, char** argv) {
  pc::hold_closed_standard_streams();
  pc::virt::Options options;
  const char* trace_path = nullptr;
  static const option long_options[] = {
      {"adapter", required_argument, nullptr, 'a'}, {"no-mouse", no_argument, nullptr, 'm'},
      {"clock", required_argument, nullptr, 'c'},   {"trace", required_argument, nullptr, 't'},
      {"limit", required_argument, nullptr, 'l'},   {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'v'},       {nullptr, 0, nullptr, 0}};
  int opt;
  while ((opt = getopt_long(argc, argv, "", long_options, nullptr)) != -1) {
    double number = 0;
    switch (opt) {
      case 'a':
        if (std::strcmp(optarg, "vga") == 0)
          options.adapter = pc::Adapter::vga;
        else if (std::strcmp(optarg, "ega") == 0)
          options.adapter = pc::Adapter::ega;
        else if (std::strcmp(optarg, "none") == 0)
          options.adapter = pc::Adapter::none;
        else
          return bad_option("unknown adapter", optarg);
        break;
      case 'm':
        options.mouse = false;
        break;
      case 'c':
        if (!parse_number(optarg, number) || number < -9.2e18 || number > 9.2e18)
          return bad_option("bad clock", optarg);
        options.clock = static_cast<std::int64_t>(number);
        break;
      case 't':
        trace_path = optarg;
        break;
      case 'l':
        if (!parse_number(optarg, number) || number < 0 || number > 1e12)
          return bad_option("bad limit", optarg);
        options.limit_ms = number;
        break;
      case 'h':
        usage(stdout);
        return finish_output();
      case 'v':
        std::fputs("vellmora-sim (Vellmora I " VELLMORA_VERSION ")\n", stdout);
        return finish_output();
      default:
        usage(stderr);
        return kStatusUsage;
    }
  }
  if (optind != argc - 1) {
    std::fputs("vellmora-sim: expected exactly one SCRIPT\n", stderr);
    usage(stderr);
    return kStatusUsage;
  }

  const std::string script_name = argv[optind];
  const bool from_stdin = script_name == "-";
  const int fd = from_stdin ? STDIN_FILENO : ::open(script_name.c_str(), O_RDONLY | O_CLOEXEC);
  pc::virt::ScriptReader reader;
  const bool got = fd >= 0 && read_script(fd, reader);
  const int read_error = errno;
  if (fd >= 0 && !from_stdin) ::close(fd);
  if (!got) {
    std::fprintf(stderr, "vellmora-sim: cannot read script %s: %s\n",
                 from_stdin ? "from standard input" : script_name.c_str(),
                 std::strerror(read_error));
    return kStatusUsage;
  }
  if (const auto& error = reader.error()) {
    std::fprintf(stderr, "vellmora-sim: %s:%" PRId64 ": %s\n",
                 from_stdin ? "<stdin>" : script_name.c_str(), error->line, error->message.c_str());
    return kStatusUsage;
  }

  std::FILE* trace = nullptr;
  if (trace_path) {
    trace = std::fopen(trace_path, "w");
    if (!trace) {
      std::fprintf(stderr, "vellmora-sim: cannot write trace %s: %s\n", trace_path,
                   std::strerror(errno));
      return kStatusLostOutput;
    }
  }

  pc::virt::VirtualHost host(options, reader.take_events(), trace);
  int status;
  try {
    status = pc::boot(host, vellmora::main);
    host.trace("exit " + std::to_string(status));
  } catch (const pc::virt::LimitReached&) {
    host.trace("limit");
    std::fprintf(stderr, "vellmora-sim: the program had not ended at %.3f ms\n", host.now_ms());
    status = kStatusLimit;
  }
  host.finish();
  bool lost = false;
  for (const std::string& problem : host.problems()) {
    std::fprintf(stderr, "vellmora-sim: %s\n", problem.c_str());
    lost = true;
  }
  int trace_error = host.trace_error();
  if (trace && !close_trace(trace, trace_error)) {
    std::fprintf(stderr, "vellmora-sim: cannot write trace %s: %s\n", trace_path,
                 std::strerror(trace_error));
    lost = true;
  }
  return lost ? kStatusLostOutput : status;
}
