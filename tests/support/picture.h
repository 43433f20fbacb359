#pragma once

// The tests' one PNG reader: the virtual PC's snapshots and the desktop's screenshots, read
// back as the PC's colour numbers and as the colours a viewer shows.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// A PNG file's picture: each pixel's colour as 0xRRGGBB, row after row, and for an indexed one
// (every screen the program's hosts write) its colour indices too.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // colour indices 0..15; empty unless the PNG is indexed
  std::vector<std::uint32_t> rgb;    // 0xRRGGBB
  std::uint8_t at(int x, int y) const { return pixels.at(std::size_t(y) * width + x); }
};

// Reads an 8-bit PNG, indexed, RGB or RGBA (its alpha dropped); throws std::runtime_error
// when the file cannot be read or is none of those.
inline Picture read_png(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Made before libpng may jump back here, so that nothing is skipped over.
  Picture p;
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("bad PNG " + path);
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const bool known = png_get_bit_depth(png, info) == 8 &&
                     (type == PNG_COLOR_TYPE_PALETTE || type == PNG_COLOR_TYPE_RGB ||
                      type == PNG_COLOR_TYPE_RGB_ALPHA);
  if (!known) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("not an 8-bit indexed, RGB or RGBA PNG: " + path);
  }
  png_colorp palette = nullptr;
  int colours = 0;
  if (type == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(png, info, &palette, &colours);
  p.width = int(png_get_image_width(png, info));
  p.height = int(png_get_image_height(png, info));
  const std::size_t n = std::size_t(p.width) * std::size_t(p.height);
  if (type == PNG_COLOR_TYPE_PALETTE) p.pixels.resize(n);
  p.rgb.resize(n);
  row.resize(png_get_rowbytes(png, info));
  const std::size_t step = type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
  for (int y = 0; y < p.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < p.width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(p.width) + std::size_t(x);
      if (type == PNG_COLOR_TYPE_PALETTE) {
        const png_byte index = row[std::size_t(x)];
        p.pixels[i] = index;
        const png_color c = index < colours ? palette[index] : png_color{0, 0, 0};
        p.rgb[i] = std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
      } else {
        const png_byte* c = &row[std::size_t(x) * step];
        p.rgb[i] = std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return p;
}

}  // namespace testing_support
