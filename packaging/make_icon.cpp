// Makes the desktop icon at build time: the program draws its try screen on a virtual PC, and
// the crystal ball, cut out along its red rim, becomes a square RGBA PNG with everything outside
// the rim transparent.
//
//   make_icon SIZE OUTPUT.png      (SIZE at least the ball's 231 pixels; the ball is centred)

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/graphics/framebuffer.h"
#include "pc/graphics/graphics.h"
#include "pc/graphics/palette.h"
#include "pc/graphics/raster/raster.h"
#include "pc/host/virtual/virtual_host.h"
#include "pc/machine.h"
#include "png/png_writer.h"
#include "trick/try_screen.h"

namespace {

constexpr std::uint8_t kRim = 4;  // red: the ball's outline
constexpr int kRimRadius = 115;   // of the outermost rim circle
// Never drawn on the try screen: marks what lies outside the rim.
constexpr std::uint8_t kOutside = 14;

// The try screen, as the program draws it on a 640x480 screen.
pc::Framebuffer draw_try_screen() {
  pc::virt::VirtualHost host(pc::virt::Options{}, {});
  pc::machine().attach(host);
  pc::registerfarbgidriver(pc::EGAVGA_driver_far);
  std::int16_t gd = 0, gm = 0;
  pc::initgraph(&gd, &gm, "");
  pc::Framebuffer screen;
  if (pc::graphresult() == 0) {
    vellmora::tryscreen();
    screen = pc::machine().graphics.screen;
  }
  pc::closegraph();
  pc::machine().detach();
  return screen;
}

// A size x size square of the screen centred on the ball, with everything outside the rim
// (reached from the corner without crossing it) in the colour kOutside.
pc::Framebuffer cut_out_ball(const pc::Framebuffer& screen, int size) {
  // Where tryscreen puts the ball: a third of the way across and down, less its offsets.
  const int cx = (screen.width() - 1) / 3 - 91, cy = (screen.height() - 1) / 3 + 7;
  const int left = cx - size / 2, top = cy - size / 2;
  pc::Framebuffer icon(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int sx = left + x, sy = top + y;
      const bool on_ball =
          (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy) <= (kRimRadius + 1) * (kRimRadius + 1);
      // Off the ball the screen holds the page and the text: none of it belongs to the icon.
      icon.put(x, y, on_ball && screen.contains(sx, sy) ? screen.at(sx, sy) : 15);
    }
  pc::raster::FloodScratch scratch;
  pc::raster::flood_fill(icon, 0, 0, kRim, {1, kOutside}, scratch);
  return icon;
}

// The icon's colours, with everything outside the rim transparent.
std::vector<std::uint8_t> to_rgba(const pc::Framebuffer& icon) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(icon.pixels().size() * 4);
  for (const std::uint8_t c : icon.pixels()) {
    const std::uint32_t rgb = pc::standard_palette[c];
    rgba.insert(rgba.end(), {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb),
                             std::uint8_t(c == kOutside ? 0 : 255)});
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 2 * kRimRadius + 1 || size > 1024) {
    std::fprintf(stderr, "usage: make_icon SIZE OUTPUT.png (SIZE from %d to 1024)\n",
                 2 * kRimRadius + 1);
    return 2;
  }
  const pc::Framebuffer screen = draw_try_screen();
  if (screen.width() == 0) {
    std::fprintf(stderr, "make_icon: no graphics on the virtual PC\n");
    return 1;
  }
  if (!png::write_rgba(size, size, to_rgba(cut_out_ball(screen, size)), argv[2])) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[2],
                 errno != 0 ? std::strerror(errno) : "libpng refused the picture");
    return 1;
  }
  return 0;
}
