// The desktop host's events as the PC's raw input: keys and text once each, the pointer on the
// screen pixel drawn there, the mouse buttons, a quick click, and the window's close button.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/exit.h"
#include "sdl/host_fixture.h"

namespace pc {
namespace {

TEST_F(SdlHostTest, KeysArriveOnceEach) {
  open();
  // A desktop sends a key event and a text event for a character: one keystroke.
  push_key(SDLK_a, SDL_SCANCODE_A);
  push_text("a");
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  push_key(SDLK_LEFT, SDL_SCANCODE_LEFT);
  push_text("\xC3\xA9");                                  // é
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);  // the host's: fullscreen
  push_key(SDLK_F12, SDL_SCANCODE_F12);
  // Ctrl+1 types nothing on the PC, though the desktop may call it text.
  push_key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  push_key(SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL);
  push_text("1");
  push_key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_NONE, false);
  push_key(SDLK_2, SDL_SCANCODE_2);
  push_text("2");
  m_.poll();
  EXPECT_EQ(codes(), (std::vector<int>{'a', 13, 1000 + 75, 130, 1000 + 134, '2'}));
}

TEST_F(SdlHostTest, AFullKeyboardBufferDropsNewKeys) {
  open();
  for (char c = 'a'; c < 'a' + 20; ++c) push_text(std::string(1, c).c_str());
  m_.poll();
  std::vector<int> expected;
  for (char c = 'a'; c < 'a' + Keyboard::kCapacity; ++c) expected.push_back(c);
  EXPECT_EQ(codes(), expected);
}

TEST_F(SdlHostTest, PointerInScreenPixelsWhateverTheScale) {
  open();
  SDL_SetWindowSize(window(), 1400, 1000);  // 2x, picture at (60, 20)
  show();
  struct {
    int wx, wy, x, y;
  } const cases[] = {
      {60 + 200, 20 + 100, 100, 50},
      {60 + 201, 20 + 101, 100, 50},
      {60, 20, 0, 0},
      {1339, 979, 639, 479},
      {10, 5, 0, 0},
      {1399, 999, 639, 479},
      {700, 2, 320, 0},
      {0, 500, 0, 240},
  };
  for (const auto& c : cases) {
    push_motion(c.wx, c.wy);
    m_.poll();
    EXPECT_EQ(input().mouse().x, c.x) << "window " << c.wx << "," << c.wy;
    EXPECT_EQ(input().mouse().y, c.y) << "window " << c.wx << "," << c.wy;
  }
}

TEST_F(SdlHostTest, MouseButtonsAsThePcDriverNumbersThem) {
  open();
  const std::uint64_t before = input().arrivals();
  push_button(SDL_BUTTON_LEFT, true, 10, 10);
  m_.poll();
  EXPECT_EQ(input().mouse().buttons, 1u);
  push_button(SDL_BUTTON_RIGHT, true, 10, 10);
  m_.poll();
  EXPECT_EQ(input().mouse().buttons, 3u);
  push_button(SDL_BUTTON_MIDDLE, true, 10, 10);
  m_.poll();
  EXPECT_EQ(input().mouse().buttons, 7u);
  push_button(SDL_BUTTON_LEFT, false, 10, 10);
  push_button(SDL_BUTTON_RIGHT, false, 10, 10);
  m_.wait_until(host().now_ms() + 200.0);
  EXPECT_EQ(input().mouse().buttons, 4u);
  EXPECT_GE(input().arrivals() - before, 4u);
}

TEST_F(SdlHostTest, AQuickClickIsSeenDownForAWhile) {
  // A touchpad tap: press and release together. A program polling the mouse must see it.
  open();
  push_button(SDL_BUTTON_LEFT, true, 10, 10);
  push_button(SDL_BUTTON_LEFT, false, 10, 10);
  const double pushed = host().now_ms();
  m_.poll();
  m_.poll();
  const bool quick = host().now_ms() - pushed < 20.0;
  if (quick) {
    EXPECT_EQ(input().mouse().buttons, 1u);
  }
  // And let go by itself soon after, without another event.
  const std::uint64_t arrivals = input().arrivals();
  const double give_up = host().now_ms() + 5000.0;
  while (input().mouse().buttons != 0 && host().now_ms() < give_up) m_.wait_for_input(give_up);
  EXPECT_EQ(input().mouse().buttons, 0u);
  EXPECT_GT(input().arrivals(), arrivals);
  if (!quick) GTEST_SKIP() << "too slow to see the press";
}

TEST_F(SdlHostTest, ClosingTheWindowEndsTheProgram) {
  for (Uint32 type : {Uint32(SDL_QUIT), Uint32(SDL_WINDOWEVENT)}) {
    SCOPED_TRACE(type);
    open();
    host().start_tone(440);
    SDL_Event e{};
    e.type = type;
    e.window.windowID = SDL_GetWindowID(window());
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    push(e);
    try {
      m_.wait_until(host().now_ms() + 60000.0);
      ADD_FAILURE() << "the program went on";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    // On its way out the boot code closes the display, and the window goes.
    m_.close_display();
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(host().has_mouse());
    use_host({});
  }
}

}  // namespace
}  // namespace pc
