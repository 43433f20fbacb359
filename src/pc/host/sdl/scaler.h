#pragma once

#include <optional>
#include <string_view>

namespace pc::sdl {

// How the screen is scaled to the window.
enum class Scaling {
  integer,  // the largest whole scale that fits, in a black frame; as `fit` where none does
  fit,      // the largest picture that fits, every PC pixel the same size and sharp
};

// "integer" or "fit", as the command line and the on-screen messages name them.
std::string_view scaling_name(Scaling scaling);
std::optional<Scaling> parse_scaling(std::string_view name);

struct Size {
  int w = 0;
  int h = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

struct Point {
  int x = 0;
  int y = 0;
};

// Where a screen of `screen` pixels is drawn on an output of `output` pixels (the drawable's
// real pixels, not the window's size): centred, the rest of the output black. `integer` keeps
// the screen's pixels square at a whole scale; `fit` keeps its shape at any scale. On an output
// smaller than the screen no whole scale fits, and `integer` is `fit`: a picture cut off at the
// window's edges could neither be seen nor clicked there.
Rect picture_rect(Scaling scaling, Size output, Size screen);

// The window's size for a screen of `screen` pixels on a desktop whose usable area is `usable`:
// the screen at the largest whole scale that fits, or as large as fits, at its own shape, where
// not even the screen's own size does.
Size window_size(Size usable, Size screen);

// A pointer at (x, y) in window coordinates, on a window of `window` whose drawable is
// `output` pixels (twice the window's size on a desktop scaled to 200 %), as the screen pixel
// drawn there; positions off the picture give the nearest pixel on its edge.
Point screen_point(int x, int y, Size window, Size output, const Rect& picture, Size screen);

}  // namespace pc::sdl
