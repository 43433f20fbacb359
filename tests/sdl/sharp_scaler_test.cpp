// The fit scale's picture against the picture it stands for: every output pixel the mean of the
// PC pixels under it, weighted by how much of it each covers.
#include "pc/host/sdl/sharp_scaler.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pc::sdl {
namespace {

constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// How much of output pixel [i, i+1) PC pixel k covers, for n PC pixels over `length` outputs.
double cover(int i, int k, int n, int length) {
  const double lo = double(k) * length / n;
  const double hi = double(k + 1) * length / n;
  return std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, double(i)));
}

struct Case {
  int screen_w, screen_h, picture_w, picture_h;
};

TEST(SharpScaler, EveryPixelIsTheCoveredMeanOfTheScreen) {
  // Whole, near-whole and uneven multiples, one and two PC pixels in an output pixel.
  const Case cases[] = {{4, 3, 4, 3},   {4, 3, 8, 6},   {4, 3, 9, 7},  {4, 3, 5, 4},
                        {5, 4, 13, 11}, {7, 5, 11, 17}, {3, 2, 64, 3}, {16, 12, 23, 17},
                        {16, 1, 31, 2}, {1, 1, 3, 5},   {6, 4, 6, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.screen_w << "x" << c.screen_h << " as " << c.picture_w << "x" << c.picture_h);
    // Every pixel its own colour; then rows alike but for their last pixel, some wholly alike.
    for (const bool alike : {false, true}) {
      Framebuffer screen(c.screen_w, c.screen_h);
      for (int y = 0; y < c.screen_h; ++y) {
        for (int x = 0; x < c.screen_w; ++x) {
          const int mixed = (x * 7 + y * 3 + (x * y) % 5) % 16;
          const int last = x + 1 == c.screen_w ? y / 2 % 3 : 15;
          screen.put(x, y, std::uint8_t(alike ? last : mixed));
        }
      }
      SharpScaler scaler;
      scaler.resize(c.screen_w, c.screen_h, c.picture_w, c.picture_h);
      ASSERT_EQ(scaler.width(), c.picture_w);
      ASSERT_EQ(scaler.height(), c.picture_h);
      // A pitch wider than the row, whose spare pixels must be left alone.
      const int pitch_pixels = c.picture_w + 3;
      std::vector<std::uint32_t> out(std::size_t(pitch_pixels * c.picture_h), 0x12345678u);
      scaler.scale(screen, kPalette, out.data(), pitch_pixels * 4);
      int worst = 0;
      for (int oy = 0; oy < c.picture_h; ++oy) {
        for (int ox = 0; ox < pitch_pixels; ++ox) {
          const std::uint32_t got = out[std::size_t(oy * pitch_pixels + ox)];
          if (ox >= c.picture_w) {
            ASSERT_EQ(got, 0x12345678u) << "wrote past the row at " << ox << "," << oy;
            continue;
          }
          ASSERT_EQ(got >> 24, 0xFFu) << "not opaque at " << ox << "," << oy;
          double mean[3] = {0, 0, 0};
          bool one_pixel = false;
          for (int y = 0; y < c.screen_h; ++y) {
            const double cy = cover(oy, y, c.screen_h, c.picture_h);
            for (int x = 0; x < c.screen_w && cy > 0; ++x) {
              const double w = cy * cover(ox, x, c.screen_w, c.picture_w);
              if (w > 0.999999) one_pixel = true;
              const std::uint32_t rgb = kPalette[std::size_t(screen.row(y)[x])];
              for (int ch = 0; ch < 3; ++ch) mean[ch] += w * double((rgb >> (16 - 8 * ch)) & 255);
            }
          }
          for (int ch = 0; ch < 3; ++ch) {
            const int v = int((got >> (16 - 8 * ch)) & 255);
            const int off = std::abs(v - int(std::lround(mean[ch])));
            // Wholly inside one PC pixel: its very colour; on an edge, the mean to a few levels.
            if (one_pixel) {
              ASSERT_EQ(off, 0) << "at " << ox << "," << oy;
            }
            worst = std::max(worst, off);
          }
        }
      }
      EXPECT_LE(worst, 3) << (alike ? "rows alike" : "every pixel its own");
    }
  }
}

TEST(SharpScaler, MakesNothingSmallerThanTheScreen) {
  SharpScaler scaler;
  scaler.resize(640, 480, 533, 400);
  EXPECT_EQ(scaler.width(), 0);
  EXPECT_EQ(scaler.height(), 0);
  Framebuffer screen(640, 480);
  std::uint32_t untouched = 7;
  scaler.scale(screen, kPalette, &untouched, 4);
  EXPECT_EQ(untouched, 7u);
}

}  // namespace
}  // namespace pc::sdl
