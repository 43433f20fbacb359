#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/graphics/fonts/font8x8.h"
#include "pc/graphics/fonts/stroke_font.h"
#include "pc/graphics/framebuffer.h"

// Pixel-level drawing on a framebuffer. Every routine clips to the screen and does bounded work
// for any argument values, however far off the screen. Colours are indices 0..15; the bits above
// are ignored, the border colour of a fill's included.
namespace pc::raster {

// Runs of pixels between two inclusive ends given in either order, clipped to the screen. The
// ends are 64-bit so that callers can pass coordinates computed far off the screen.
void hline(Framebuffer& fb, std::int64_t x0, std::int64_t x1, std::int64_t y, std::uint8_t colour);
void vline(Framebuffer& fb, std::int64_t x, std::int64_t y0, std::int64_t y1, std::uint8_t colour);

// A one-pixel outline through the corners (left, top) and (right, bottom), in either order.
void rectangle(Framebuffer& fb, int left, int top, int right, int bottom, std::uint8_t colour);

// A closed one-pixel outline about (cx, cy) with horizontal radius rx and vertical radius ry:
// an 8-connected chain of pixels that a 4-connected fill cannot cross. rx = ry = 0 is one pixel;
// a negative radius draws nothing. The extreme pixels are (cx +- rx, cy) and (cx, cy +- ry); with
// rx = ry the outline is exactly the classic midpoint circle, and rx = 0 or ry = 0 is a line.
void ellipse(Framebuffer& fb, int cx, int cy, int rx, int ry, std::uint8_t colour);

// Fill patterns 0..12: eight rows, bit 7 - (x mod 8) of row y mod 8 is pixel (x, y).
// Pattern 1 is solid, pattern 4 the slash e0 c1 83 07 0e 1c 38 70; the others are ours.
// A pattern number outside 0..12 is taken as solid.
std::uint8_t pattern_row(int pattern, int y);

struct FillStyle {
  int pattern = 1;
  std::uint8_t colour = 15;
};

// Reusable work memory of the flood fill, so that a fill allocates nothing once warmed up.
struct FloodScratch {
  // A bit a pixel for what the fill has painted, in whole words a row; all clear between fills.
  std::vector<std::uint64_t> painted;
  // A byte a row: whether it is painted whole (its bits then left clear); all 0 between fills.
  std::vector<std::uint8_t> painted_whole;
  // Runs still to be looked at: row y over [x1, x2], reached from row y - dy.
  struct Run {
    int y, x1, x2, dy;
  };
  std::vector<Run> stack;
  // The fill pattern's eight rows, each as wide as the screen.
  std::vector<std::uint8_t> pattern_rows;
};

// Paints every pixel reachable from (x, y) by horizontal and vertical steps through pixels that
// were not `border` before the call: set pattern bits in the fill colour, clear bits in 0.
// A seed off the screen or on a border pixel paints nothing.
void flood_fill(Framebuffer& fb, int x, int y, std::uint8_t border, FillStyle style,
                FloodScratch& scratch);

// Text in the 8x8 bitmap font with its top-left corner at (x, y): each glyph pixel an
// size x size block, each character advancing 8 x size pixels; only the glyphs' own pixels
// change. Code 0 ends the text. Sizes below 1 draw as size 1.
void bitmap_text(Framebuffer& fb, int x, int y, std::string_view text, int size,
                 std::uint8_t colour, const BitmapFont& font);

// A one-pixel line from (x0, y0) to (x1, y1), both ends included: one pixel in each column it
// spans, or in each row if it is steeper than 45 degrees, each the nearest to the true line; a
// tie goes the way of the right-hand end (the lower end for a steep line). The same ends in either
// order draw the same pixels, and clipping never moves a pixel.
void line(Framebuffer& fb, int x0, int y0, int x1, int y1, std::uint8_t colour);

// A stroked font's scale at a text size: one font unit is num / den pixels. Sizes 1..10 scale by
// 1/2, 2/3, 3/4, 1, 4/3, 5/3, 2, 8/3, 3 and 10/3; sizes below 1 draw as 1, above 10 as 10.
struct StrokeScale {
  int num;
  int den;
};
StrokeScale stroke_scale(int size);

// Text in a stroked font with its top-left corner at (x, y): the baseline lies
// font.baseline x scale below y, and each glyph is drawn as one-pixel lines from the pen, which
// then moves on by the glyph's advance. Every font coordinate is scaled and rounded on its own,
// halves away from the pen and the baseline, so a glyph draws the same pixels wherever the pen
// puts it. Only the strokes' pixels change. Codes without a glyph (outside 32..126) draw nothing
// and do not move the pen; code 0 ends the text.
void stroked_text(Framebuffer& fb, int x, int y, std::string_view text, const StrokeFont& font,
                  int size, std::uint8_t colour);

// How far stroked_text moves the pen over `text`: the sum of the advances, so it includes the
// gap after the last glyph. Saturates at INT_MAX.
int stroked_text_width(std::string_view text, const StrokeFont& font, int size);

}  // namespace pc::raster
