// vellmora-sim: the real program on the virtual PC, driven by scripts of timed inputs, one after
// another in one process, each on a fresh machine.

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/main.h"
#include "pc/boot.h"
#include "pc/host/standard_streams.h"
#include "pc/host/virtual/script.h"
#include "pc/host/virtual/virtual_host.h"
#include "trick/list_statics.h"

namespace {

constexpr int kStatusUsage = 2;
constexpr int kStatusLimit = 3;
// A trace or a shot could not be written: whatever the program did, what it left is not all there.
constexpr int kStatusLostOutput = 4;

void usage(std::FILE* to) {
  std::fputs(
      "usage: vellmora-sim [--adapter vga|ega|none] [--no-mouse] [--clock SECONDS]\n"
      "                    [--trace FILE | --trace-dir DIR] [--limit MS] SCRIPT...\n"
      "       vellmora-sim --help | --version\n"
      "SCRIPT is a file of lines 'MS ACTION ARGS...', or - for standard input.\n"
      "Actions: key K..., move X Y, down B, up B, shot FILE.\n"
      "Several scripts run one after another, each on a fresh PC; a line for each on\n"
      "standard output says how it ended: exit N, bad script, limit or lost output.\n"
      "--trace-dir writes each one's trace to DIR/NAME.trace, NAME being its file\n"
      "name without the last extension.\n",
      to);
}

int bad_option(const char* message, const char* value) {
  std::fprintf(stderr, "vellmora-sim: %s '%s'\n", message, value);
  usage(stderr);
  return kStatusUsage;
}

int bad_command_line(const char* message) {
  std::fprintf(stderr, "vellmora-sim: %s\n", message);
  usage(stderr);
  return kStatusUsage;
}

// Status 0 once standard output has taken what was printed, `failed` (and why) if it could not:
// `error` is the reason of an earlier flush that failed, if one did.
int finish_output(int failed, int error = 0) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  if (error == 0) error = errno;
  std::fprintf(stderr, "vellmora-sim: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return failed;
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

// The file a script's trace goes to in `dir`: its file name without the last extension, and
// ".trace"; standard input's is "stdin.trace".
std::string trace_in(const std::string& dir, const std::string& script) {
  std::string name = "stdin";
  if (script != "-") {
    name = script.substr(script.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return dir + "/" + name + ".trace";
}

// One script, from reading it to its last shot, on a fresh PC and with its trace in `trace_path`
// (none when empty): what a run of vellmora-sim with this script alone would say on standard
// error, and its exit status.
int run_script(const std::string& script_name, const pc::virt::Options& options,
               const std::string& trace_path) {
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
  if (!trace_path.empty()) {
    trace = std::fopen(trace_path.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "vellmora-sim: cannot write trace %s: %s\n", trace_path.c_str(),
                   std::strerror(errno));
      return kStatusLostOutput;
    }
  }

  // The machine starts afresh at boot; the program's own static variables are zeroed here, as
  // loading it does.
  vellmora::clear_list_statics();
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
    std::fprintf(stderr, "vellmora-sim: cannot write trace %s: %s\n", trace_path.c_str(),
                 std::strerror(trace_error));
    lost = true;
  }
  return lost ? kStatusLostOutput : status;
}

// The summary line's word for a run's status.
std::string outcome(int status) {
  switch (status) {
    case kStatusUsage:
      return "bad script";
    case kStatusLimit:
      return "limit";
    case kStatusLostOutput:
      return "lost output";
    default:
      return "exit " + std::to_string(status);
  }
}

}  // namespace

int main(int argc, char** argv) {
  pc::hold_closed_standard_streams();
  pc::virt::Options options;
  const char* trace_path = nullptr;
  const char* trace_dir = nullptr;
  static const option long_options[] = {{"adapter", required_argument, nullptr, 'a'},
                                        {"no-mouse", no_argument, nullptr, 'm'},
                                        {"clock", required_argument, nullptr, 'c'},
                                        {"trace", required_argument, nullptr, 't'},
                                        {"trace-dir", required_argument, nullptr, 'd'},
                                        {"limit", required_argument, nullptr, 'l'},
                                        {"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'v'},
                                        {nullptr, 0, nullptr, 0}};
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
      case 'd':
        if (*optarg == '\0') return bad_option("bad trace folder", optarg);
        trace_dir = optarg;
        break;
      case 'l':
        if (!parse_number(optarg, number) || number < 0 || number > 1e12)
          return bad_option("bad limit", optarg);
        options.limit_ms = number;
        break;
      case 'h':
        usage(stdout);
        return finish_output(1);
      case 'v':
        std::fputs("vellmora-sim (Vellmora I " VELLMORA_VERSION ")\n", stdout);
        return finish_output(1);
      default:
        usage(stderr);
        return kStatusUsage;
    }
  }

  const std::vector<std::string> scripts(argv + optind, argv + argc);
  if (scripts.empty()) return bad_command_line("expected a SCRIPT");
  if (trace_path && trace_dir)
    return bad_command_line("--trace and --trace-dir exclude each other");
  if (trace_path && scripts.size() > 1)
    return bad_command_line("--trace takes one script's trace: use --trace-dir for several");
  if (std::count(scripts.begin(), scripts.end(), "-") > 1)
    return bad_command_line("standard input can be read as one SCRIPT only");

  std::vector<std::string> traces(scripts.size(), trace_path ? trace_path : "");
  if (trace_dir) {
    std::string dir = trace_dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir == "/") dir.clear();
    std::map<std::string, const std::string*> taken;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      traces[i] = trace_in(dir, scripts[i]);
      const auto [it, fresh] = taken.emplace(traces[i], &scripts[i]);
      if (!fresh) {
        std::fprintf(stderr, "vellmora-sim: scripts %s and %s would both write trace %s\n",
                     it->second->c_str(), scripts[i].c_str(), traces[i].c_str());
        usage(stderr);
        return kStatusUsage;
      }
    }
  }

  // One run alone says nothing more than its messages and its status.
  if (scripts.size() == 1) return run_script(scripts[0], options, traces[0]);

  int worst = 0;
  int output_error = 0;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const int status = run_script(scripts[i], options, traces[i]);
    worst = std::max(worst, status);
    std::printf("%s: %s\n", pc::virt::shown(scripts[i], pc::virt::kShownPath).c_str(),
                outcome(status).c_str());
    // Each line as its run ends, for whoever watches a long batch.
    errno = 0;
    if (std::fflush(stdout) != 0 && output_error == 0) output_error = errno;
  }
  if (finish_output(kStatusLostOutput, output_error) != 0) worst = kStatusLostOutput;
  return worst;
}
