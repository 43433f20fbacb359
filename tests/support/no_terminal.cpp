// Linked into a test program whose cases run a host that can take the terminal as its text
// console (the desktop host without a window waits on it, and reads its keys): before any case
// runs, the process lets go of the terminal it was started from, as a test in CI has none.
//
// CTest hands every test its own standard input, and under `make test` in a person's terminal
// that is the terminal, which is also the controlling terminal /dev/tty leads to. The host
// would switch it to raw mode and read from it, beside the other tests doing the same, and a
// read there waited for Enter once another process had put the line mode back. So standard
// input becomes /dev/null, and the process gives up its controlling terminal. It stays in its
// process group, so that Ctrl+C in that terminal still ends it with the rest of the run. A
// process that leads the terminal's session keeps it: giving it up would hang up the session.
// Standard output and error stay what they are: run by hand, the program reports there.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool leave_terminal() {
  if (isatty(STDIN_FILENO)) {
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      close(null);
    }
  }
  if (getsid(0) != getpid()) {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
      ioctl(tty, TIOCNOTTY);
      close(tty);
    }
  }
  return true;
}

[[maybe_unused]] const bool left = leave_terminal();

}  // namespace
