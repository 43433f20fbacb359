#pragma once

namespace pc {

// Ends the program with `status`; nothing after the call runs.
[[noreturn]] void exit(int status);

}  // namespace pc
