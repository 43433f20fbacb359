/*
 * Writes the framebuffer's colour indices unchanged as 8-bit palette pixels through libpng; the
 * owning pointer closes the file on each return.
 */
#include "pc/graphics/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "pc/graphics/palette.h"

namespace pc {

bool write_png(const Framebuffer& screen, const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value, so a failure in a later
  // call also frees its structs and gives false.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, png_uint_32(screen.width()), png_uint_32(screen.height()), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int i = 0; i < 16; ++i) {
    // Red is the high byte of the low 24 bits: 0xaa5500 splits into 0xaa, 0x55 and 0.
    std::uint32_t rgb = standard_palette[std::size_t(i)];
    colours[i] = {png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb)};
  }
  png_set_PLTE(png, info, colours, 16);
  png_write_info(png, info);
  for (int y = 0; y < screen.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(screen.row(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // stdio buffers its output, so a full disk may show only at this flush.
  return std::fflush(file.get()) == 0;
}

}  // namespace pc
