#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/graphics/framebuffer.h"

namespace pc::sdl {

// The fit scale's picture, made from the screen's colour numbers straight into the picture's
// pixels, as sharp as a whole scale: every PC pixel gets the output pixels it wholly covers in
// its own colour, and an output pixel that the edge between two PC pixels crosses is the two
// blended by how much of it each covers. Only pictures at least as large as the screen, across
// and down: each output pixel then holds parts of at most two PC pixels in a direction.
//
// It works by runs: a run of one colour along a screen row is one fill of the row's line; the
// output rows a screen row wholly covers are copies of its line, and only the rows where two
// screen rows meet are blended, two lines at a time.
class SharpScaler {
 public:
  // For a screen of `screen_w` x `screen_h` pixels drawn as `picture_w` x `picture_h`.
  void resize(int screen_w, int screen_h, int picture_w, int picture_h);

  // The picture's size; 0 x 0 for a picture smaller than the screen, which it does not make.
  int width() const { return picture_w_; }
  int height() const { return picture_h_; }

  // The screen's picture into `out`: ARGB pixels, `pitch` bytes from a row to the next, in
  // the colours of `palette` (0xRRGGBB for each colour number).
  void scale(const Framebuffer& screen, const std::array<std::uint32_t, 16>& palette,
             std::uint32_t* out, int pitch);

 private:
  // Where the PC pixels' edges fall along one direction: edge k (0..n, n the screen's pixels)
  // lies at k * length / n output pixels. `cut[k]` is the output pixel it falls in (or begins
  // at), `blended[k]` whether it falls inside one, and `weight[k]` how much of that pixel, in
  // 256ths, is PC pixel k's.
  struct Edges {
    std::vector<int> cut;
    std::vector<std::uint8_t> blended;
    std::vector<std::uint16_t> weight;
    void place(int pixels, int length);
  };

  void make_line(const std::uint8_t* row, std::uint32_t* line) const;

  int screen_w_ = 0;
  int screen_h_ = 0;
  int picture_w_ = 0;
  int picture_h_ = 0;
  Edges across_;
  Edges down_;
  std::array<std::uint32_t, 16> colours_{};
  std::vector<std::uint32_t> lines_;  // two lines of the picture's width
};

}  // namespace pc::sdl
