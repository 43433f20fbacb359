#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pc/graphics/raster/raster.h"

namespace pc::raster {
namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels pixels_of(const Framebuffer& fb) {
  Pixels out;
  for (int y = 0; y < fb.height(); ++y) {
    for (int x = 0; x < fb.width(); ++x) {
      if (fb.at(x, y)) out.insert({x, y});
    }
  }
  return out;
}

Pixels drawn(int width, int height, int x0, int y0, int x1, int y1) {
  Framebuffer fb(width, height);
  line(fb, x0, y0, x1, y1, 7);
  return pixels_of(fb);
}

std::string name(int x0, int y0, int x1, int y1) {
  return "(" + std::to_string(x0) + "," + std::to_string(y0) + ")-(" + std::to_string(x1) + "," +
         std::to_string(y1) + ")";
}

// Every line between two points of a 9x9 grid: one pixel in each column (each row if steep),
// none more than half a pixel off the true line, a tie going the way of the right-hand (lower)
// end, both ends drawn, and the same pixels with the ends swapped.
TEST(Line, NearestPixelInEachColumnOrRow) {
  for (int a = 0; a < 81; ++a) {
    for (int b = 0; b < 81; ++b) {
      const int x0 = a % 9, y0 = a / 9, x1 = b % 9, y1 = b / 9;
      SCOPED_TRACE(name(x0, y0, x1, y1));
      const Pixels got = drawn(9, 9, x0, y0, x1, y1);
      ASSERT_EQ(got, drawn(9, 9, x1, y1, x0, y0));
      ASSERT_TRUE(got.count({x0, y0}) && got.count({x1, y1}));

      const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
      // Along the major axis u from end (u0, v0) to the other end (u1, v1), u1 > u0.
      int u0 = steep ? y0 : x0, v0 = steep ? x0 : y0, u1 = steep ? y1 : x1, v1 = steep ? x1 : y1;
      if (u0 > u1) {
        std::swap(u0, u1);
        std::swap(v0, v1);
      }
      ASSERT_EQ(got.size(), std::size_t(u1 - u0 + 1));
      for (const auto& [x, y] : got) {
        const int u = steep ? y : x, v = steep ? x : y;
        ASSERT_TRUE(u >= u0 && u <= u1) << x << "," << y;
        if (u1 == u0) continue;
        // Twice the distance off the line along v, in units of 1 / (u1 - u0).
        const int off = 2 * ((v - v0) * (u1 - u0) - (u - u0) * (v1 - v0));
        ASSERT_LE(std::abs(off), u1 - u0) << x << "," << y;
        if (std::abs(off) == u1 - u0) {
          ASSERT_EQ(off > 0, v1 > v0) << "tie at " << x << "," << y;
        }
      }
    }
  }
}

// A line crossing the edges draws on the screen exactly what it draws on a larger one.
TEST(Line, ClippingMovesNoPixel) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> coordinate(-50, 90);
  constexpr int kOffset = 50, kWidth = 40, kHeight = 30;
  Framebuffer large(144, 144);
  for (int i = 0; i < 2000; ++i) {
    const int x0 = coordinate(random), y0 = coordinate(random), x1 = coordinate(random),
              y1 = coordinate(random);
    SCOPED_TRACE(name(x0, y0, x1, y1));
    large.clear(0);
    line(large, x0 + kOffset, y0 + kOffset, x1 + kOffset, y1 + kOffset, 7);
    Framebuffer small(kWidth, kHeight);
    line(small, x0, y0, x1, y1, 7);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        ASSERT_EQ(small.at(x, y), large.at(x + kOffset, y + kOffset)) << x << "," << y;
      }
    }
  }
}

// Ends at the limits of int, where the arithmetic of the step must not overflow.
TEST(Line, EndsFarOffTheScreen) {
  // kP chosen so that 3 kP + 15 is still an int: the line through (15, 10) with slope 2/3 (or 3/2),
  // which must draw as the same line between nearer ends.
  constexpr int kP = 715827870;
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    Pixels want;
  };
  const auto row = [](int y) {
    Pixels s;
    for (int x = 0; x < 31; ++x) s.insert({x, y});
    return s;
  };
  const auto column = [](int x) {
    Pixels s;
    for (int y = 0; y < 21; ++y) s.insert({x, y});
    return s;
  };
  Pixels diagonal;
  for (int k = 0; k < 21; ++k) diagonal.insert({k, k});
  const std::vector<Case> cases = {
      {"corner to corner", INT_MIN, INT_MIN, INT_MAX, INT_MAX, diagonal},
      {"across a row", INT_MIN, 4, INT_MAX, 4, row(4)},
      {"down a column", 4, INT_MAX, 4, INT_MIN, column(4)},
      // Both rise or fall by one halfway, at x = -1/2: the screen sees the right-hand half.
      {"one step down at -1/2", INT_MIN, 0, INT_MAX, 1, row(1)},
      {"one step up at -1/2", INT_MAX, 0, INT_MIN, 1, row(0)},
      {"slope 2/3", -3 * kP + 15, -2 * kP + 10, 3 * kP + 15, 2 * kP + 10,
       drawn(31, 21, -885, -590, 915, 610)},
      {"slope 3/2", -2 * kP + 15, -3 * kP + 10, 2 * kP + 15, 3 * kP + 10,
       drawn(31, 21, -585, -890, 615, 910)},
      {"off to the left", INT_MIN, INT_MIN, -1, INT_MAX, {}},
      {"below", INT_MIN, 21, INT_MAX, INT_MAX, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawn(31, 21, c.x0, c.y0, c.x1, c.y1), c.want);
  }
}

}  // namespace
}  // namespace pc::raster
