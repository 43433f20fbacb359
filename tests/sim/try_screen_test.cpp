// The first screen of a try, checked from snapshots of the real program on the virtual PC.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sim.h"

using testing_support::Picture;

namespace {

constexpr std::uint8_t kWhite = 15, kRed = 4, kBlue = 1, kBlack = 0;
constexpr std::uint8_t kSlash[8] = {0xe0, 0xc1, 0x83, 0x07, 0x0e, 0x1c, 0x38, 0x70};

struct Mode {
  friend void PrintTo(const Mode& m, std::ostream* os) { *os << m.adapter; }
  const char* adapter;
  int height;
  int ball_x, ball_y;     // ball centre
  int ry115;              // vertical extent of the outermost rim ring
  std::vector<int> rows;  // top rows of the instruction lines that are on the screen
};

const Mode vga{"vga", 480, 122, 166, 115, {329, 347, 365, 385, 403, 421, 439, 457}};
const Mode ega{"ega", 350, 122, 123, 84, {231, 249, 267, 287, 305, 323, 341}};

// Characters up to the last non-blank one of each line; lines 2 and 3 end with a blank.
const int line_lengths[8] = {29, 34, 43, 51, 54, 55, 54, 70};

Picture snapshot(const Mode& mode) {
  std::string dir = testing_support::scratch_dir();
  auto run = testing_support::run_sim(std::string("--limit 50 --adapter ") + mode.adapter,
                                      "1 shot " + dir + "/try.png\n");
  EXPECT_NE(run.status, 2) << run.errors;
  Picture p = testing_support::read_png(dir + "/try.png");
  std::filesystem::remove_all(dir);
  return p;
}

// The symbol chart has its own tests; on the 350-row screen it runs into the instructions.
bool in_chart(int x, int y) {
  return x >= 260 && y >= 30 && y <= 317;
}

class TryScreen : public ::testing::TestWithParam<Mode> {};

// Distance from the ball centre, with the mode's vertical scaling undone.
double ball_distance(const Mode& m, int x, int y) {
  double dy = double(y - m.ball_y) * 115.0 / m.ry115;
  return std::hypot(double(x - m.ball_x), dy);
}

TEST_P(TryScreen, InstructionLinesStandInTheirRowsAndColours) {
  const Mode& m = GetParam();
  Picture p = snapshot(m);
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, m.height);
  for (std::size_t i = 0; i < m.rows.size(); ++i) {
    int top = m.rows[i];
    std::uint8_t colour = i == 7 ? kBlue : kRed;
    int left = 640, right = -1;
    bool top_row_used = false;
    for (int y = top; y < top + 8 && y < p.height; ++y)
      for (int x = 0; x < 640; ++x) {
        if (p.at(x, y) == kWhite || in_chart(x, y)) continue;
        ASSERT_EQ(p.at(x, y), colour) << "line " << i + 1 << " at (" << x << ", " << y << ")";
        left = std::min(left, x);
        right = std::max(right, x);
        if (y == top) top_row_used = true;
      }
    EXPECT_TRUE(top_row_used) << "line " << i + 1 << " does not start at row " << top;
    // The first character cell starts at 30, the last one ends at 30 + 8 * length - 1.
    EXPECT_GE(left, 30) << "line " << i + 1;
    EXPECT_LE(left, 37) << "line " << i + 1;
    int last_cell = 30 + 8 * (line_lengths[i] - 1);
    if (top <= 317) continue;  // the chart hides the end of this line
    EXPECT_GE(right, last_cell) << "line " << i + 1;
    EXPECT_LE(right, last_cell + 7) << "line " << i + 1;
  }
}

TEST_P(TryScreen, BallIsStripedInsideWithARedRimAndTheRestIsWhite) {
  const Mode& m = GetParam();
  Picture p = snapshot(m);
  int text_top = m.rows.front();
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < 640; ++x) {
      std::uint8_t c = p.at(x, y);
      if (y >= text_top) {
        // Only instruction text below the ball.
        ASSERT_TRUE(c == kWhite || c == kRed || c == kBlue) << x << ", " << y;
        continue;
      }
      if (in_chart(x, y)) continue;
      double d = ball_distance(m, x, y);
      bool stripe = kSlash[y % 8] & (0x80 >> (x % 8));
      if (d < 108.5) {
        ASSERT_EQ(c, stripe ? kBlue : kBlack) << "inside the ball at " << x << ", " << y;
      } else if (d > 116.5) {
        ASSERT_EQ(c, kWhite) << "outside the ball at " << x << ", " << y;
      } else if (d > 113.5) {
        ASSERT_TRUE(c == kRed || c == kWhite) << "rim at " << x << ", " << y;
      } else if (d < 110.5) {
        ASSERT_TRUE(c == kRed || c == kBlue || c == kBlack) << "rim at " << x << ", " << y;
      }
    }
  // The rim: six red rings on each axis, from radius 110 out to 115.
  for (int r = 110; r <= 115; ++r) {
    EXPECT_EQ(p.at(m.ball_x - r, m.ball_y), kRed) << "left, radius " << r;
    EXPECT_EQ(p.at(m.ball_x + r, m.ball_y), kRed) << "right, radius " << r;
  }
  EXPECT_EQ(p.at(m.ball_x, m.ball_y - m.ry115), kRed);
  EXPECT_EQ(p.at(m.ball_x, m.ball_y + m.ry115), kRed);
  EXPECT_EQ(p.at(m.ball_x - 116, m.ball_y), kWhite);
  EXPECT_EQ(p.at(m.ball_x + 116, m.ball_y), kWhite);
  EXPECT_EQ(p.at(m.ball_x, m.ball_y - m.ry115 - 1), kWhite);
  EXPECT_EQ(p.at(m.ball_x, m.ball_y + m.ry115 + 1), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Modes, TryScreen, ::testing::Values(vga, ega),
                         [](const auto& p) { return std::string(p.param.adapter); });

}  // namespace
