#include "pc/host/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace pc {

void hold_closed_standard_streams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Open descriptors are taken lowest first: this one gets `fd`, every lower one being open.
    const int held = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY));
    if (held != -1 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

}  // namespace pc
