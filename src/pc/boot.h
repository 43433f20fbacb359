#pragma once

#include "pc/host/host.h"

namespace pc {

// Runs `program` on the PC attached to `host` and gives its exit status: the one it passed to
// exit(), or 0 when it returned. Whatever way the program ends, the speaker is silenced and the
// display closed before this returns (or before an exception of the host leaves it).
int boot(Host& host, void (*program)());

}  // namespace pc
