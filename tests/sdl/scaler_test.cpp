// Where the picture goes in the window at each scale, and which screen pixel the pointer is on.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "pc/host/sdl/scaler.h"

namespace pc {
namespace {

TEST(SdlScaler, WherePictureGoesAndWhichPixelThePointerIsOn) {
  using sdl::Rect;
  using sdl::Scaling;
  const sdl::Size screen{640, 480};
  struct {
    Scaling scaling;
    sdl::Size output;
    Rect expected;
  } const rects[] = {
      {Scaling::integer, {640, 480}, {0, 0, 640, 480}},
      {Scaling::integer, {1000, 700}, {180, 110, 640, 480}},
      {Scaling::integer, {1400, 1000}, {60, 20, 1280, 960}},
      {Scaling::integer, {3840, 2160}, {640, 120, 2560, 1920}},
      // An output smaller than the screen: no whole scale fits, and all of the picture is shown.
      {Scaling::integer, {600, 400}, {33, 0, 533, 400}},
      {Scaling::integer, {639, 480}, {0, 0, 639, 479}},
      {Scaling::integer, {640, 479}, {1, 0, 638, 479}},
      {Scaling::fit, {640, 480}, {0, 0, 640, 480}},
      {Scaling::fit, {1000, 700}, {33, 0, 933, 700}},
      {Scaling::fit, {1920, 1080}, {240, 0, 1440, 1080}},
      {Scaling::fit, {1024, 768}, {0, 0, 1024, 768}},
      {Scaling::fit, {700, 1000}, {0, 237, 700, 525}},
      {Scaling::fit, {600, 400}, {33, 0, 533, 400}},
  };
  for (const auto& c : rects) {
    SCOPED_TRACE(testing::Message()
                 << sdl::scaling_name(c.scaling) << " " << c.output.w << "x" << c.output.h);
    const Rect r = sdl::picture_rect(c.scaling, c.output, screen);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}),
              (std::vector<int>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}));
  }

  // Window coordinates; on a desktop scaled to 200 % the drawable has twice the pixels.
  struct {
    const char* what;
    sdl::Size window, output;
    Rect picture;
    int x, y, px, py;
  } const points[] = {
      {"1x, the corner", {640, 480}, {640, 480}, {0, 0, 640, 480}, 0, 0, 0, 0},
      {"1x, the far corner", {640, 480}, {640, 480}, {0, 0, 640, 480}, 639, 479, 639, 479},
      {"2x letterboxed", {1400, 1000}, {1400, 1000}, {60, 20, 1280, 960}, 261, 121, 100, 50},
      {"in the margin", {1400, 1000}, {1400, 1000}, {60, 20, 1280, 960}, 10, 999, 0, 479},
      {"200 %, 2x on 1x", {640, 480}, {1280, 960}, {0, 0, 1280, 960}, 100, 50, 100, 50},
      {"200 %, 2x on 1x, last", {640, 480}, {1280, 960}, {0, 0, 1280, 960}, 639, 479, 639, 479},
      {"200 %, letterboxed", {700, 500}, {1400, 1000}, {60, 20, 1280, 960}, 30, 10, 0, 0},
      {"200 %, letterboxed, inside",
       {700, 500},
       {1400, 1000},
       {60, 20, 1280, 960},
       130,
       35,
       100,
       25},
      {"200 %, fit", {500, 350}, {1000, 700}, {33, 0, 933, 700}, 250, 175, 321, 240},
      {"200 %, fit, left edge", {500, 350}, {1000, 700}, {33, 0, 933, 700}, 16, 0, 0, 0},
      {"200 %, fit, next", {500, 350}, {1000, 700}, {33, 0, 933, 700}, 17, 1, 1, 2},
      {"200 %, fit, right edge", {500, 350}, {1000, 700}, {33, 0, 933, 700}, 482, 349, 639, 479},
      {"fit", {1000, 700}, {1000, 700}, {33, 0, 933, 700}, 33 + 933 / 2, 350, 320, 240},
  };
  for (const auto& c : points) {
    SCOPED_TRACE(c.what);
    const sdl::Point p = sdl::screen_point(c.x, c.y, c.window, c.output, c.picture, screen);
    EXPECT_EQ(p.x, c.px);
    EXPECT_EQ(p.y, c.py);
  }
}

TEST(SdlScaler, TheWindowIsTheLargestWholeScaleThatFitsTheDesktopOrAsLargeAsFits) {
  const sdl::Size screen{640, 480};
  struct {
    sdl::Size usable, window;
  } const cases[] = {
      {{1024, 768}, {640, 480}},    {{640, 480}, {640, 480}},  {{1920, 1040}, {1280, 960}},
      {{3840, 2160}, {2560, 1920}}, {{320, 200}, {266, 200}},  {{640, 400}, {533, 400}},
      {{1280, 400}, {533, 400}},    {{400, 1000}, {400, 300}}, {{0, 0}, {640, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.usable.w << "x" << c.usable.h);
    const sdl::Size w = sdl::window_size(c.usable, screen);
    EXPECT_EQ(w.w, c.window.w);
    EXPECT_EQ(w.h, c.window.h);
  }
}

TEST(SdlScaler, TheScaleIsNamedOnTheCommandLine) {
  for (const sdl::Scaling s : {sdl::Scaling::integer, sdl::Scaling::fit}) {
    EXPECT_EQ(sdl::parse_scaling(sdl::scaling_name(s)), s);
  }
  for (const char* bad : {"", "Fit", "whole", "fit "})
    EXPECT_EQ(sdl::parse_scaling(bad), std::nullopt);
}

}  // namespace
}  // namespace pc
