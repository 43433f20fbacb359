// Makes the desktop icons at build time, each a square RGBA PNG with everything outside the
// ball transparent:
//
//   - from 231 pixels up, the crystal ball as the program draws it: the try screen drawn on a
//     virtual PC, the ball cut out along its red rim;
//   - at 16, 24, 32, 48, 64 and 128 pixels, the same ball drawn again as pixel art for that size
//     (the program's ball scaled down would blur its stripes into a dark blob): a disc with a
//     dark red outline and a light red rim inside it, so that its edge stands out on a light
//     panel and on a dark one, and the ball's diagonal stripes at a pitch the size can show.
//
//   make_icon SIZE OUTPUT.png      (SIZE 16, 24, 32, 48, 64, 128, or from 231 to 1024)

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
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

// The PC's colours the ball is made of.
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kBlue = 1;       // the ball's stripes
constexpr std::uint8_t kRim = 4;        // red: the ball's outline
constexpr std::uint8_t kLightRed = 12;  // the small icons' rim, seen on a dark panel
constexpr std::uint8_t kLightBlue = 9;  // the smallest icons' stripes
constexpr int kRimRadius = 115;         // of the outermost rim circle on the try screen
// Never drawn on the try screen nor in the small icons: marks what lies outside the ball.
constexpr std::uint8_t kOutside = 14;

// How the ball is drawn at one small size. The rings are counted in pixels inwards from the
// edge, four-connected, so that a one-pixel ring is the classic pixel-art circle: closed, with
// no doubled pixels at the diagonals.
struct SmallBall {
  int size;
  int margin;         // transparent pixels between the ball and each side
  int outline;        // dark red rings
  int rim;            // light red rings inside them
  int pitch;          // of the diagonal stripes, in pixels along a row
  int stripe;         // blue pixels of each pitch, the rest black
  std::uint8_t blue;  // the stripes' blue: the light one where the dark one would not show
};
constexpr std::array<SmallBall, 6> kSmallBalls = {{
    {16, 0, 1, 1, 4, 2, kLightBlue},
    {24, 0, 1, 1, 4, 2, kLightBlue},
    {32, 1, 1, 2, 5, 2, kLightBlue},
    {48, 1, 2, 2, 6, 3, kBlue},
    {64, 2, 2, 2, 8, 3, kBlue},
    {128, 4, 3, 3, 8, 3, kBlue},
}};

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

// The ball drawn for a small size, pixel by pixel.
pc::Framebuffer draw_small_ball(const SmallBall& art) {
  const int n = art.size;
  // The disc: the pixels whose centres lie inside the circle that fits between the margins.
  const double centre = n / 2.0, radius = n / 2.0 - art.margin;
  std::vector<int> depth(std::size_t(n) * std::size_t(n), 0);  // 0 outside the disc
  const auto at = [&](int x, int y) -> int& { return depth[std::size_t(y) * std::size_t(n) + x]; };
  std::deque<std::pair<int, int>> queue;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
      if (dx * dx + dy * dy < radius * radius) at(x, y) = -1;  // not reached yet
    }
  // Each disc pixel's depth: 1 for those beside the outside (or the icon's edge), 2 for those
  // beside them, and so on, through the four neighbours.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      if (at(x, y) == 0) continue;
      const bool edge = x == 0 || y == 0 || x == n - 1 || y == n - 1 || at(x - 1, y) == 0 ||
                        at(x + 1, y) == 0 || at(x, y - 1) == 0 || at(x, y + 1) == 0;
      if (edge) {
        at(x, y) = 1;
        queue.emplace_back(x, y);
      }
    }
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop_front();
    for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      if (nx < 0 || ny < 0 || nx >= n || ny >= n || at(nx, ny) != -1) continue;
      at(nx, ny) = at(x, y) + 1;
      queue.emplace_back(nx, ny);
    }
  }
  pc::Framebuffer icon(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int d = at(x, y);
      std::uint8_t colour = kOutside;
      if (d > 0 && d <= art.outline) {
        colour = kRim;
      } else if (d > 0 && d <= art.outline + art.rim) {
        colour = kLightRed;
      } else if (d > 0) {
        // Stripes rising to the right, as on the try screen, one of them through the centre.
        const int phase = ((x + y - n + art.stripe / 2) % art.pitch + art.pitch) % art.pitch;
        colour = phase < art.stripe ? art.blue : kBlack;
      }
      icon.put(x, y, colour);
    }
  return icon;
}

// The icon's colours, with everything outside the ball transparent.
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
  const auto small = std::find_if(kSmallBalls.begin(), kSmallBalls.end(),
                                  [size](const SmallBall& art) { return art.size == size; });
  const bool cut_out = size >= 2 * kRimRadius + 1 && size <= 1024;
  if (small == kSmallBalls.end() && !cut_out) {
    std::fprintf(stderr,
                 "usage: make_icon SIZE OUTPUT.png (SIZE 16, 24, 32, 48, 64, 128, or from %d to "
                 "1024)\n",
                 2 * kRimRadius + 1);
    return 2;
  }
  pc::Framebuffer icon;
  if (cut_out) {
    const pc::Framebuffer screen = draw_try_screen();
    if (screen.width() == 0) {
      std::fprintf(stderr, "make_icon: no graphics on the virtual PC\n");
      return 1;
    }
    icon = cut_out_ball(screen, size);
  } else {
    icon = draw_small_ball(*small);
  }
  errno = 0;
  if (!png::write_rgba(size, size, to_rgba(icon), argv[2])) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[2],
                 errno != 0 ? std::strerror(errno) : "libpng refused the picture");
    return 1;
  }
  return 0;
}
