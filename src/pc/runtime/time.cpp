#include "pc/runtime/time.h"

#include "pc/machine.h"

namespace pc {

// The PC's time_t is 32 bits: the host's clock is cut down to them.
std::int32_t time(std::int32_t* timer) {
  auto now = std::int32_t(std::uint32_t(std::uint64_t(machine().host().calendar_time())));
  if (timer) *timer = now;
  return now;
}

}  // namespace pc
