// The PNG writer: pictures read back as libpng sees them, and every failure to write reported.

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/graphics/framebuffer.h"
#include "pc/graphics/palette.h"
#include "png/png_writer.h"

namespace {

namespace fs = std::filesystem;

// The defaults stand for "nothing read": colour_type -1 matches no PNG colour type, so a file that
// fails to open or decode cannot pass for a picture.
struct ReadBack {
  int width = 0, height = 0, colour_type = -1, bit_depth = 0;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  // At 8 bits a channel this is one palette index a pixel for a screen, or four bytes a pixel for
  // RGBA.
  std::vector<std::uint8_t> bytes;     // the rows as stored, one after another
};

// Fills `r` from the file; its own frame so that a jump back from libpng leaves `r` valid.
bool decode(std::FILE* file, ReadBack& r) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error in any later call by jumping back here, where setjmp then returns
  // non-zero. The false return covers a damaged or truncated file at whatever point reading
  // stopped.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  r.width = int(png_get_image_width(png, info));
  r.height = int(png_get_image_height(png, info));
  r.colour_type = png_get_color_type(png, info);
  r.bit_depth = png_get_bit_depth(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  // Without a palette chunk this returns 0 and `palette` stays empty, which is what the RGBA
  // pictures expect. Entries are packed as 0xRRGGBB, so red AA, green 55, blue 00 becomes
  // 0xAA5500.
  if (png_get_PLTE(png, info, &colours, &count) != 0)
    for (int i = 0; i < count; ++i)
      r.palette.push_back(std::uint32_t(colours[i].red) << 16 |
                          std::uint32_t(colours[i].green) << 8 | colours[i].blue);
  // No transformation is requested from libpng, so a row has its stored size: 7 bytes for the
  // 7-wide palette screen, 20 for the 5-wide RGBA picture.
  const std::size_t stride = png_get_rowbytes(png, info);
  r.bytes.resize(stride * std::size_t(r.height));
  for (int y = 0; y < r.height; ++y) png_read_row(png, &r.bytes[stride * std::size_t(y)], nullptr);
  // Reads on to the end chunk, so a file cut off after its last row still counts as broken.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Failures are recorded without stopping the test; the caller gets whatever was filled in before
// the failure.
ReadBack read_back(const fs::path& path) {
  ReadBack r;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    ADD_FAILURE() << "cannot open " << path;
    return r;
  }
  if (!decode(file, r)) ADD_FAILURE() << "not a whole PNG: " << path;
  std::fclose(file);
  return r;
}

class Scratch {
 public:
  Scratch() {
    // mkdtemp overwrites the X's in place, so this has to be a writable array. If it fails, path_
    // stays empty, which the tests check before building file names from it.
    char pattern[] = "/tmp/vellmora-png-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Hard for zlib to squeeze: far more than one stdio buffer of PNG.
std::uint32_t noise(std::uint32_t& state) {
  // Unsigned arithmetic wraps modulo 2^32, so a fixed seed gives the same bytes on every run.
  // Callers take the top byte because the low bits of such a generator repeat after short periods.
  return state = state * 1664525u + 1013904223u;
}

pc::Framebuffer noisy_screen() {
  pc::Framebuffer screen(640, 480);
  std::uint32_t state = 1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) screen.put(x, y, std::uint8_t(noise(state) >> 24));
  return screen;
}

// From seed 7 the first state is 1025555898, whose top byte is 61.
std::vector<std::uint8_t> noisy_rgba(int width, int height) {
  std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
  std::uint32_t state = 7;
  for (auto& b : rgba) b = std::uint8_t(noise(state) >> 24);
  return rgba;
}

// Every colour, in a width that is no multiple of anything convenient.
pc::Framebuffer every_colour() {
  // x + 7 * y runs from 0 to 34, so each of the 16 colours appears at least twice.
  pc::Framebuffer screen(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) screen.put(x, y, std::uint8_t((x + 7 * y) % 16));
  return screen;
}

std::vector<std::uint32_t> standard_palette() {
  return {pc::standard_palette.begin(), pc::standard_palette.end()};
}

struct Picture {
  const char* name;
  std::function<bool(const std::string&)> write;
  int width, height, colour_type;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> bytes;
};

std::vector<Picture> pictures() {
  const pc::Framebuffer colours = every_colour(), noisy = noisy_screen();
  const std::vector<std::uint8_t> small = noisy_rgba(5, 3), large = noisy_rgba(256, 256);
  // Alpha apart from the colour: a transparent pixel keeps its colour.
  const std::vector<std::uint8_t> seethrough = {0xAA, 0x55, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  // Both helpers capture the picture by value, because the returned writers outlive the locals of
  // pictures().
  auto screen = [](pc::Framebuffer s) {
    return [s](const std::string& path) { return png::write_screen(s, path); };
  };
  auto rgba = [](int w, int h, std::vector<std::uint8_t> bytes) {
    return [w, h, bytes](const std::string& path) { return png::write_rgba(w, h, bytes, path); };
  };
  return {
      {"every colour", screen(colours), 7, 5, PNG_COLOR_TYPE_PALETTE, standard_palette(),
       colours.pixels()},
      {"noisy screen", screen(noisy), 640, 480, PNG_COLOR_TYPE_PALETTE, standard_palette(),
       noisy.pixels()},
      {"small rgba", rgba(5, 3, small), 5, 3, PNG_COLOR_TYPE_RGB_ALPHA, {}, small},
      {"transparent pixel", rgba(2, 1, seethrough), 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, {}, seethrough},
      {"large rgba", rgba(256, 256, large), 256, 256, PNG_COLOR_TYPE_RGB_ALPHA, {}, large},
  };
}

TEST(PngWriter, PicturesReadBackAsWritten) {
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  for (const Picture& p : pictures()) {
    SCOPED_TRACE(p.name);
    const fs::path file = scratch.path() / "picture.png";
    ASSERT_TRUE(p.write(file.string()));
    const ReadBack r = read_back(file);
    EXPECT_EQ(r.width, p.width);
    EXPECT_EQ(r.height, p.height);
    EXPECT_EQ(r.colour_type, p.colour_type);
    // Eight bits even for 16 colours, so the stored rows compare directly with the framebuffer's
    // pixels.
    EXPECT_EQ(r.bit_depth, 8);
    EXPECT_EQ(r.palette, p.palette);
    // EXPECT_TRUE keeps a mismatch from printing hundreds of thousands of bytes.
    EXPECT_TRUE(r.bytes == p.bytes);
  }
}

// A small picture fails only when the last buffer is flushed, a large one inside libpng; a
// missing folder fails at the start. Each says false, with the system's reason in errno.
TEST(PngWriter, EveryFailureToWriteIsReportedWithItsReason) {
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  struct Place {
    std::string path;
    int error;
  };
  // The missing parent folder makes opening fail, whereas /dev/full opens normally and refuses the
  // data once it is really written.
  std::vector<Place> places = {{(scratch.path() / "missing" / "picture.png").string(), ENOENT}};
  if (fs::exists("/dev/full"))
    places.push_back({"/dev/full", ENOSPC});
  else
    ADD_FAILURE() << "no /dev/full: the full disk goes untested";
  for (const Picture& p : pictures())
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(p.name) + " to " + place.path);
      // Cleared so that the reason left by the previous case cannot satisfy the check.
      errno = 0;
      EXPECT_FALSE(p.write(place.path));
      EXPECT_EQ(errno, place.error) << std::strerror(errno);
    }
}

// What libpng cannot take is refused with errno 0, as no system call failed.
TEST(PngWriter, PicturesWithoutPixelsOrWithTheWrongCountAreRefused) {
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string file = (scratch.path() / "picture.png").string();
  // Sixteen bytes are exactly 2x2 RGBA pixels: 3x2 would need 24 and 1x2 only 8. For -2 by -2 the
  // product is again 16, and for 0 by 4 the empty data matches too, so a byte count alone would
  // not refuse those two.
  const std::vector<std::uint8_t> four(16, 0);
  const struct {
    const char* name;
    std::function<bool()> write;
  } cases[] = {
      {"empty screen", [&] { return png::write_screen(pc::Framebuffer(), file); }},
      {"too few bytes", [&] { return png::write_rgba(3, 2, four, file); }},
      {"too many bytes", [&] { return png::write_rgba(1, 2, four, file); }},
      {"no width", [&] { return png::write_rgba(0, 4, {}, file); }},
      {"negative size", [&] { return png::write_rgba(-2, -2, four, file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a stale error, so the check for 0 passes only if the refusal itself clears
    // errno.
    errno = ENOENT;
    EXPECT_FALSE(c.write());
    EXPECT_EQ(errno, 0);
  }
}

}  // namespace
