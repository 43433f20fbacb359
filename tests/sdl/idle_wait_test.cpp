// The desktop host's sleeps: to the deadline, or shorter for input or for a message's end.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sdl/host_fixture.h"

namespace pc {
namespace {

TEST_F(SdlHostTest, WaitEndsAtTheDeadlineOrWithInput) {
  open();
  double deadline = host().now_ms() + 20.0;
  m_.wait_for_input(deadline);
  EXPECT_GE(host().now_ms(), deadline);
  EXPECT_FALSE(input().keyboard().ready());

  push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  deadline = host().now_ms() + 60000.0;
  const std::uint64_t arrivals = input().arrivals();
  m_.wait_for_input(deadline);
  EXPECT_LT(host().now_ms(), deadline);
  EXPECT_GT(input().arrivals(), arrivals);
  EXPECT_EQ(codes(), std::vector<int>{27});
}

TEST_F(SdlHostTest, ALongWaitWakesForTheMessageToGo) {
  open();
  screen_.clear(2);
  show();
  push_key(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT);
  m_.poll();
  show();
  const double deadline = host().now_ms() + 10000.0;
  // As the machine's waits sleep: until the deadline, or a frame is due.
  while (!host().frame_pending() && host().now_ms() < deadline) host().sleep_until(deadline);
  EXPECT_LT(host().now_ms(), deadline - 5000.0) << "slept past the message's end";
  m_.present();
  EXPECT_EQ(shown_message(1, 0x00AA00), "");
}

}  // namespace
}  // namespace pc
