// Makes the desktop icon at build time: the program draws its try screen on a virtual PC, and
// the crystal ball, cut out along its red rim, becomes a square RGBA PNG with everything outside
// the rim transparent.
//
//   make_icon SIZE OUTPUT.png      (SIZE at least the ball's 231 pixels; the ball is centred)

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pc/graphics/framebuffer.h"
#include "pc/graphics/graphics.h"
#include "pc/graphics/palette.h"
#include "pc/graphics/raster/raster.h"
#include "pc/host/virtual/virtual_host.h"
#include "pc/machine.h"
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

bool write_rgba_png(const pc::Framebuffer& icon, const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, png_uint_32(icon.width()), png_uint_32(icon.height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(std::size_t(icon.width()) * 4);
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      const std::uint8_t c = icon.at(x, y);
      const std::uint32_t rgb = pc::standard_palette[c];
      png_byte* p = &row[std::size_t(x) * 4];
      p[0] = png_byte(rgb >> 16);
      p[1] = png_byte(rgb >> 8);
      p[2] = png_byte(rgb);
      p[3] = c == kOutside ? 0 : 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file.get()) == 0;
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
  if (!write_rgba_png(cut_out_ball(screen, size), argv[2])) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
