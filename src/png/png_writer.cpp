#include "png/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "pc/graphics/palette.h"

namespace png {

namespace {

// libpng would print its complaint to stderr; the caller says what went wrong instead.
[[noreturn]] void fail(png_structp writer, png_const_charp) {
  png_longjmp(writer, 1);
}
void ignore(png_structp, png_const_charp) {}

// The part of writing that libpng does; false on any error it meets, a failed write included.
// Everything it needs is made before the setjmp, so jumping back skips no destructor.
bool encode(std::FILE* file, png_uint_32 width, png_uint_32 height, int colour_type,
            const std::vector<png_color>& palette, const std::vector<png_bytep>& rows) {
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
  if (!writer) return false;
  png_infop info = png_create_info_struct(writer);
  if (!info || setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, info ? &info : nullptr);
    return false;
  }
  png_init_io(writer, file);
  png_set_IHDR(writer, info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(writer, info, palette.data(), int(palette.size()));
  png_write_info(writer, info);
  for (png_bytep row : rows) png_write_row(writer, row);
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  return true;
}

// Opens, encodes, flushes and closes, keeping the errno of the first step that failed.
bool write_file(const std::string& path, int width, int height, int colour_type,
                const std::vector<png_color>& palette, const std::vector<png_bytep>& rows) {
  errno = 0;
  if (width <= 0 || height <= 0) return false;  // PNG has no empty pictures
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  errno = 0;
  bool ok = encode(file, png_uint_32(width), png_uint_32(height), colour_type, palette, rows);
  // A full disk often shows only here, when the last buffer goes out.
  ok = ok && std::fflush(file) == 0 && !std::ferror(file);
  const int error = errno;
  if (std::fclose(file) != 0 && ok) return false;
  errno = error;
  return ok;
}

}  // namespace

bool write_screen(const pc::Framebuffer& screen, const std::string& path) {
  std::vector<png_color> palette;
  for (std::uint32_t rgb : pc::standard_palette)
    palette.push_back({png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb)});
  std::vector<png_bytep> rows;
  for (int y = 0; y < screen.height(); ++y) rows.push_back(const_cast<png_bytep>(screen.row(y)));
  return write_file(path, screen.width(), screen.height(), PNG_COLOR_TYPE_PALETTE, palette, rows);
}

bool write_rgba(int width, int height, std::span<const std::uint8_t> rgba,
                const std::string& path) {
  errno = 0;
  if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4)
    return false;
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y)
    rows.push_back(const_cast<png_bytep>(&rgba[std::size_t(y) * std::size_t(width) * 4]));
  return write_file(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, {}, rows);
}

}  // namespace png
