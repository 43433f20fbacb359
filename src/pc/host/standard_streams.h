#pragma once

namespace pc {

// A process started with standard input, output or error closed would hand those numbers to
// the next files it opens: the X connection could become standard error, and a message written
// there would corrupt the display protocol. Each one closed is taken by /dev/null, opened the
// wrong way round, so that reading or writing it still fails as on a closed stream (EBADF).
// Call first thing in main.
void hold_closed_standard_streams();

}  // namespace pc
