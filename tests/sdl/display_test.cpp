// The desktop host's display: the video subsystem and the window, the frames it shows at each
// scale, the message over the picture, and the window's own keys for the scale and fullscreen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "pc/host/sdl/scaler.h"
#include "sdl/host_fixture.h"

namespace pc {
namespace {

TEST_F(SdlHostTest, NoDesktopMeansNoAdapter) {
  // Left alone SDL would open its off-screen driver here and report success.
  ScopedEnv no_video("SDL_VIDEODRIVER", nullptr);
  ScopedEnv no_x("DISPLAY", nullptr);
  ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
  SdlHost bare;
  EXPECT_EQ(bare.adapter(), Adapter::none);
  EXPECT_FALSE(bare.open_display(screen_));
  EXPECT_FALSE(bare.has_mouse());
}

TEST_F(SdlHostTest, WindowIsTheScreenAtAWholeScale) {
  for (int height : {480, 350}) {
    SCOPED_TRACE(height);
    Framebuffer screen(640, height);
    ASSERT_TRUE(m_.open_display(screen));
    int w = 0, h = 0;
    SDL_GetWindowSize(window(), &w, &h);
    ASSERT_GT(w, 0);
    EXPECT_EQ(w % 640, 0);
    EXPECT_EQ(h % height, 0);
    EXPECT_EQ(w / 640, h / height);
    EXPECT_TRUE(host().has_mouse());
    m_.close_display();
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(host().has_mouse());
  }
}

TEST_F(SdlHostTest, FullscreenFromTheStartWhenAskedAndAltEnterLeavesIt) {
  use_host(sdl::Options{true, std::nullopt, false});
  open();
  const auto fullscreen = [] {
    return (SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
  };
  EXPECT_TRUE(fullscreen());
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  m_.poll();
  EXPECT_FALSE(fullscreen());
  EXPECT_EQ(codes(), std::vector<int>{});
}

TEST_F(SdlHostTest, ShowsTheSixteenColours) {
  open();
  SDL_SetWindowSize(window(), 640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) screen_.put(x, y, std::uint8_t(x / 40));
  }
  show();
  EXPECT_FALSE(screen_.changed());
  int w, h;
  const std::vector<std::uint32_t> pixels = window_pixels(w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  const std::uint32_t expected[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  for (int colour = 0; colour < 16; ++colour) {
    for (int y : {0, 479}) {
      EXPECT_EQ(pixels[std::size_t(y * w + colour * 40 + 20)], expected[colour])
          << "colour " << colour << " row " << y;
    }
  }
}

TEST_F(SdlHostTest, ResizedWindowScalesByWholePixelsInABlackFrame) {
  open();
  screen_.clear(15);
  screen_.put(0, 0, 4);
  screen_.put(639, 479, 1);
  // Room for 2x with 60 and 20 pixels to spare on each side.
  SDL_SetWindowSize(window(), 1400, 1000);
  show();
  int w, h;
  const std::vector<std::uint32_t> p = window_pixels(w, h);
  ASSERT_EQ(w, 1400);
  ASSERT_EQ(h, 1000);
  const auto at = [&](int x, int y) { return p[std::size_t(y * w + x)]; };
  EXPECT_EQ(at(59, 19), 0x000000u);
  EXPECT_EQ(at(60, 20), 0xAA0000u);
  EXPECT_EQ(at(61, 21), 0xAA0000u);
  EXPECT_EQ(at(62, 20), 0xFFFFFFu);
  EXPECT_EQ(at(1338, 978), 0x0000AAu);
  EXPECT_EQ(at(1339, 979), 0x0000AAu);
  EXPECT_EQ(at(1340, 980), 0x000000u);
}

TEST_F(SdlHostTest, AtMostOneFramePerRefreshAndThePendingOneShownByTheWait) {
  open();
  // Change and present until a present shows the frame there and then.
  std::uint8_t colour = 1;
  const double give_up = host().now_ms() + 5000.0;
  do {
    screen_.put(1, 1, colour++ & 15);
    m_.present();
    if (screen_.changed()) m_.wait_until(host().now_ms() + 1.0);
  } while (screen_.changed() && host().now_ms() < give_up);
  ASSERT_FALSE(screen_.changed()) << "no frame shown in 5 s";
  const double shown = host().now_ms();
  screen_.put(2, 2, 14);
  m_.present();
  // Only meaningful if this ran well within one refresh (60 Hz) of that frame.
  if (host().now_ms() - shown > 8.0) GTEST_SKIP() << "too slow to tell";
  EXPECT_TRUE(screen_.changed()) << "a second frame within one refresh";
  m_.wait_until(host().now_ms() + 100.0);
  EXPECT_FALSE(screen_.changed()) << "the wait did not show the pending frame";
}

// A screen whose odd columns have blue in them and odd rows green: in the window, a pixel's
// blue is how much of it odd columns make, its green how much odd rows do, blended or not.
void draw_odd_rows_and_columns(Framebuffer& screen) {
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) screen.put(x, y, std::uint8_t(x % 2 + 2 * (y % 2)));
  }
}

TEST_F(SdlHostTest, ThePictureFillsItsPlaceAndClicksLandOnThePixelDrawnThere) {
  using sdl::Scaling;
  struct {
    Scaling scaling;
    int w, h;           // 0: fullscreen (the off-screen driver's desktop is 1024x768)
    sdl::Rect picture;  // where it is drawn
  } const cases[] = {
      {Scaling::integer, 0, 0, {192, 144, 640, 480}},
      {Scaling::fit, 0, 0, {0, 0, 1024, 768}},
      {Scaling::integer, 640, 480, {0, 0, 640, 480}},
      {Scaling::integer, 1000, 700, {180, 110, 640, 480}},
      {Scaling::integer, 1400, 1000, {60, 20, 1280, 960}},
      {Scaling::integer, 1920, 1080, {320, 60, 1280, 960}},
      {Scaling::fit, 640, 480, {0, 0, 640, 480}},
      {Scaling::fit, 800, 600, {0, 0, 800, 600}},
      {Scaling::fit, 1000, 700, {33, 0, 933, 700}},
      {Scaling::fit, 700, 1000, {0, 237, 700, 525}},
      {Scaling::fit, 1280, 960, {0, 0, 1280, 960}},
      {Scaling::fit, 1400, 1000, {33, 0, 1333, 1000}},
      {Scaling::fit, 1920, 1080, {240, 0, 1440, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << sdl::scaling_name(c.scaling) << " " << c.w << "x" << c.h);
    sdl::Options options = scaled(c.scaling);
    options.fullscreen = c.w == 0;
    use_host(options);
    open();
    if (c.w > 0) SDL_SetWindowSize(window(), c.w, c.h);
    // White where the picture is, black around it.
    screen_.clear(15);
    show();
    int w, h;
    std::vector<std::uint32_t> p = window_pixels(w, h);
    ASSERT_EQ(w, c.w > 0 ? c.w : 1024);
    ASSERT_EQ(h, c.h > 0 ? c.h : 768);
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint32_t v = p[std::size_t(y * w + x)];
        if (v == 0) continue;
        ASSERT_EQ(v, 0xFFFFFFu) << "at " << x << "," << y;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ((std::vector<int>{left, top, right - left + 1, bottom - top + 1}),
              (std::vector<int>{c.picture.x, c.picture.y, c.picture.w, c.picture.h}));

    // A click on a window pixel lands on the PC pixel mostly drawn there: an odd column where
    // they make most of it, an even one where they make little (and the same for rows).
    draw_odd_rows_and_columns(screen_);
    show();
    p = window_pixels(w, h);
    int checked = 0, tried = 0;
    for (int y = c.picture.y; y < c.picture.y + c.picture.h; y += 3) {
      for (int x = c.picture.x + y % 4; x < c.picture.x + c.picture.w; x += 4) {
        const std::uint32_t v = p[std::size_t(y * w + x)];
        const double odd_column = double(v & 255) / 0xAA;
        const double odd_row = double(v >> 8 & 255) / 0xAA;
        ++tried;
        if (std::fabs(odd_column - 0.5) < 0.2 || std::fabs(odd_row - 0.5) < 0.2) continue;
        push_motion(x, y);
        m_.poll();
        const int px = input().mouse().x, py = input().mouse().y;
        ASSERT_EQ(px % 2 == 1, odd_column > 0.5)
            << "window " << x << "," << y << " gave " << px << "," << py << ", #" << std::hex << v;
        ASSERT_EQ(py % 2 == 1, odd_row > 0.5)
            << "window " << x << "," << y << " gave " << px << "," << py << ", #" << std::hex << v;
        ++checked;
      }
    }
    // And at the picture's corners, its corners.
    for (const auto& [x, y, px, py] :
         {std::tuple{c.picture.x, c.picture.y, 0, 0},
          std::tuple{c.picture.x + c.picture.w - 1, c.picture.y + c.picture.h - 1, 639, 479}}) {
      push_motion(x, y);
      m_.poll();
      EXPECT_EQ(input().mouse().x, px);
      EXPECT_EQ(input().mouse().y, py);
    }
    EXPECT_GT(checked, tried / 3);
    m_.close_display();
  }
}

TEST_F(SdlHostTest, FitKeepsEveryPixelSharpAndTheSameSize) {
  // Stripes a PC pixel wide, across and down.
  const auto stripes = [&](bool across) {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) screen_.put(x, y, (across ? y : x) % 2 ? 15 : 1);
    }
  };
  const auto pure = [](std::uint32_t v) { return v == 0x0000AA || v == 0xFFFFFF; };
  struct {
    int w, h;
  } const sizes[] = {{1280, 960}, {1400, 1000}, {1920, 1080}, {2560, 1440}};
  use_host(scaled(sdl::Scaling::fit));
  open();
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    SDL_SetWindowSize(window(), size.w, size.h);
    const sdl::Rect r = sdl::picture_rect(sdl::Scaling::fit, {size.w, size.h}, {640, 480});
    const bool whole = r.w % 640 == 0;
    for (const bool across : {false, true}) {
      stripes(across);
      show();
      int w, h;
      const std::vector<std::uint32_t> p = window_pixels(w, h);
      // Along the middle row (or column) of the picture: each PC pixel has pixels of its own
      // colour, and between two of them at most one pixel blends them: not blurred.
      const int n = across ? r.h : r.w;
      std::vector<std::uint32_t> line;
      for (int i = 0; i < n; ++i) {
        const int x = across ? r.x + r.w / 2 : r.x + i;
        const int y = across ? r.y + i : r.y + r.h / 2;
        line.push_back(p[std::size_t(y * w + x)]);
      }
      int runs = 0, blended = 0;
      for (int i = 0; i < n; ++i) {
        if (!pure(line[std::size_t(i)])) {
          ++blended;
          ASSERT_TRUE(i == 0 || pure(line[std::size_t(i - 1)])) << "two blended at " << i;
        } else if (i == 0 || line[std::size_t(i - 1)] != line[std::size_t(i)]) {
          ++runs;
        }
      }
      EXPECT_EQ(runs, across ? 480 : 640);
      // A whole multiple is the screen's pixels copied; any other blends the pixels' edges, so
      // that each comes out the same size.
      if (whole) {
        EXPECT_EQ(blended, 0);
      } else {
        EXPECT_GT(blended, n / 10);
      }
    }
  }
}

TEST_F(SdlHostTest, CtrlAltFSwitchesTheScaleAndTheProgramNeverSeesIt) {
  open();
  SDL_SetWindowSize(window(), 1000, 700);
  screen_.clear(15);
  show();
  const auto left_edge = [&] {
    int w, h;
    const std::vector<std::uint32_t> p = window_pixels(w, h);
    for (int x = 0; x < w; ++x) {
      if (p[std::size_t(350 * w + x)] != 0) return x;
    }
    return -1;
  };
  EXPECT_EQ(left_edge(), 180);
  for (const auto& [edge, says] : {std::pair{33, "Scale: fit"}, std::pair{180, "Scale: integer"}}) {
    push_key(SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL | KMOD_LALT);
    push_text("f");
    m_.poll();
    show();
    EXPECT_EQ(left_edge(), edge);
    EXPECT_EQ(shown_message(1, 0xFFFFFF), says);
  }
  // The right Alt, as AltGr, is no chord.
  push_key(SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL | KMOD_RALT | KMOD_MODE);
  m_.poll();
  show();
  EXPECT_EQ(left_edge(), 180);
  EXPECT_EQ(codes(), std::vector<int>{});
}

TEST_F(SdlHostTest, AMessageIsShownForAMomentOverThePictureNeverInTheScreen) {
  open();
  SDL_SetWindowSize(window(), 1280, 960);  // at 2x, so is the message
  screen_.clear(2);
  show();
  EXPECT_FALSE(host().frame_pending());
  const std::vector<std::uint8_t> drawn = screen_.pixels();
  const auto message = [] { return shown_message(2, 0x00AA00); };
  push_key(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT);
  m_.poll();
  const double pressed = host().now_ms();
  EXPECT_TRUE(host().frame_pending()) << "no frame for the message";
  show();
  EXPECT_EQ(message(), "Sound off");
  // Nothing more to draw while it is up (if this ran soon enough to tell).
  m_.wait_until(host().now_ms() + 200.0);
  if (host().now_ms() - pressed < 1500.0) {
    EXPECT_FALSE(host().frame_pending());
  }
  EXPECT_EQ(message(), "Sound off");
  // The program's screen knows nothing of it.
  EXPECT_FALSE(screen_.changed());
  EXPECT_EQ(screen_.pixels(), drawn);

  // Gone after two seconds or so, with a frame of its own.
  m_.wait_until(pressed + 2100.0);
  EXPECT_EQ(message(), "");
  EXPECT_FALSE(host().frame_pending());

  push_key(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT);
  m_.poll();
  show();
  EXPECT_EQ(message(), "Sound on");
  EXPECT_EQ(screen_.pixels(), drawn);
  EXPECT_EQ(codes(), std::vector<int>{});
}

TEST_F(SdlHostTest, TheWindowAsksForTheDrawablesOwnPixels) {
  open();
  EXPECT_NE(SDL_GetWindowFlags(window()) & SDL_WINDOW_ALLOW_HIGHDPI, 0u);
}

TEST_F(SdlHostTest, DisplayOpensAgainAfterClosing) {
  open();
  m_.close_display();
  ASSERT_TRUE(m_.open_display(screen_));
  screen_.clear(2);
  show();
  EXPECT_FALSE(screen_.changed());
  push_text("x");
  m_.poll();
  EXPECT_EQ(codes(), std::vector<int>{'x'});
}

// A renderer whose textures lost their pixels, or went with its device, says so with an event:
// the next frame shows the screen again as it was, at either scale.
TEST_F(SdlHostTest, TexturesLostWithTheDeviceAreMadeAgain) {
  for (const sdl::Scaling scaling : {sdl::Scaling::integer, sdl::Scaling::fit}) {
    for (const Uint32 type : {Uint32(SDL_RENDER_TARGETS_RESET), Uint32(SDL_RENDER_DEVICE_RESET)}) {
      SCOPED_TRACE(testing::Message() << sdl::scaling_name(scaling) << " " << type);
      use_host(scaled(scaling));
      open();
      SDL_SetWindowSize(window(), 1000, 700);
      draw_odd_rows_and_columns(screen_);
      show();
      int w, h;
      const std::vector<std::uint32_t> before = window_pixels(w, h);
      SDL_Event e{};
      e.type = type;
      push(e);
      m_.poll();
      EXPECT_TRUE(host().frame_pending());
      // Drawn whether it is pending or not: the picture is made from the new textures.
      host().show_frame();
      EXPECT_FALSE(host().frame_pending());
      EXPECT_TRUE(window_pixels(w, h) == before) << "not the same picture";
      m_.close_display();
    }
  }
}

}  // namespace
}  // namespace pc
