#pragma once

namespace pc {

// Thrown to end the program: by exit(), and by the machine when a host reports that the user
// closed the window. It unwinds the program back to the boot code, which shuts the PC down and
// returns `status`.
struct ProgramExit {
  int status;
};

}  // namespace pc
