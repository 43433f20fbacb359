#include "pc/runtime/stdlib.h"

#include "pc/exit.h"

namespace pc {

// Our output is unbuffered, so there is nothing to flush: unwind to the boot code.
void exit(int status) {
  throw ProgramExit{status};
}

}  // namespace pc
