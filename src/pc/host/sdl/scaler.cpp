#include "pc/host/sdl/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pc/host/layout.h"

namespace pc::sdl {

std::string_view scaling_name(Scaling scaling) {
  return scaling == Scaling::fit ? "fit" : "integer";
}

std::optional<Scaling> parse_scaling(std::string_view name) {
  if (name == "integer") return Scaling::integer;
  if (name == "fit") return Scaling::fit;
  return std::nullopt;
}

Rect picture_rect(Scaling scaling, Size output, Size screen) {
  if (screen.w <= 0 || screen.h <= 0 || output.w <= 0 || output.h <= 0) return {};
  const bool fits = output.w >= screen.w && output.h >= screen.h;
  int w, h;
  if (scaling == Scaling::integer && fits) {
    const int scale = whole_scale(output.w, output.h, screen.w, screen.h);
    w = screen.w * scale;
    h = screen.h * scale;
  } else if (std::int64_t(output.w) * screen.h <= std::int64_t(output.h) * screen.w) {
    // As wide as the output, or as high: whichever comes first.
    w = output.w;
    h = std::max(1, int(std::int64_t(output.w) * screen.h / screen.w));
  } else {
    w = std::max(1, int(std::int64_t(output.h) * screen.w / screen.h));
    h = output.h;
  }
  return {(output.w - w) / 2, (output.h - h) / 2, w, h};
}

Size window_size(Size usable, Size screen) {
  if (screen.w <= 0 || screen.h <= 0 || usable.w <= 0 || usable.h <= 0) return screen;
  const Rect r = picture_rect(Scaling::integer, usable, screen);
  return {r.w, r.h};
}

Point screen_point(int x, int y, Size window, Size output, const Rect& picture, Size screen) {
  if (window.w <= 0 || window.h <= 0 || picture.w <= 0 || picture.h <= 0) return {};
  // The middle of the window's pixel, in the output's pixels, then on the picture: the screen
  // pixel whose part of the picture holds that point is the one mostly drawn there.
  const auto along = [](int v, int window_size, int output_size, int start, int length,
                        int pixels) {
    const double out = (v + 0.5) * output_size / window_size;
    const double on_screen = std::floor((out - start) * pixels / length);
    return clamp_to_screen(int(std::clamp(on_screen, -1.0, double(pixels))), pixels);
  };
  return {along(x, window.w, output.w, picture.x, picture.w, screen.w),
          along(y, window.h, output.h, picture.y, picture.h, screen.h)};
}

}  // namespace pc::sdl
