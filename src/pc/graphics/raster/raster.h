#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/graphics/fonts/font8x8.h"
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
  std::vector<std::uint8_t> visited;
  std::vector<int> stack;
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

}  // namespace pc::raster
