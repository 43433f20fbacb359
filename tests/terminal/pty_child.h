#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// How a child's standard streams and controlling terminal are set up.
enum class Wiring {
  terminal,          // stdin, stdout, stderr and the controlling terminal are the pty
  stdout_to_file,    // the same, but standard output goes to a file
  controlling_only,  // the standard streams are files; only /dev/tty leads to the pty
  none,              // no terminal at all
};

struct Outcome {
  std::string screen;  // what reached the terminal
  std::string out;     // standard output, when it was a file
  std::string err;     // standard error, when it was a file
  std::string report;  // what the child said on its report channel
  int status = -1;     // as waitpid gives it
};

// A child process on a fresh 80x25 pseudo-terminal. The body runs in the child and may write
// to `report` (a pipe to us); the child ends with status 0 when the body returns.
class PtyChild {
 public:
  using Body = std::function<void(int report)>;

  PtyChild(Wiring wiring, const Body& body);
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // Waits (a few seconds at most) until the child has reported `text`.
  bool await(std::string_view text);
  void type(std::string_view bytes);
  void signal(int sig);
  // The pty's modes as the child found them, and as they are now.
  const termios& initial_modes() const { return initial_; }
  termios modes() const;
  // Waits for the child to end and collects everything it wrote.
  Outcome finish();

 private:
  bool pump(int timeout_ms);

  int master_ = -1;
  int slave_ = -1;  // kept open so that the pty and its modes outlive the child
  int report_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  pid_t pid_ = -1;
  termios initial_{};
  Outcome outcome_;
};

// Writes `text` to the report channel.
void say(int report, std::string_view text);
