// The reveal: slashes over the whole screen, the white ball showing the symbol of 18, the captions
// and the two labels of the bar, and the speaker's two tones while it is drawn.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/sim.h"

namespace {

using testing_support::event_of;
using testing_support::Picture;
using testing_support::run_sim;
using testing_support::time_of;

constexpr std::uint8_t kBlack = 0, kBlue = 1, kGreen = 2, kRed = 4, kWhite = 15;
constexpr std::uint8_t kSlash[8] = {0xe0, 0xc1, 0x83, 0x07, 0x0e, 0x1c, 0x38, 0x70};

std::uint8_t slash_at(int x, int y) {
  return (kSlash[y % 8] & (0x80 >> (x % 8))) ? kBlue : kBlack;
}

// The outline and its fill are centred on (122, 166), the rim rings one pixel to the right.
double from_outline_centre(int x, int y) {
  return std::hypot(x - 122, y - 166);
}
double from_rim_centre(int x, int y) {
  return std::hypot(x - 123, y - 166);
}

// More than a pixel inside both the outline and the innermost rim ring, each of radius 112.
bool inside_ball(int x, int y) {
  return from_outline_centre(x, y) < 111.0 && from_rim_centre(x, y) < 111.0;
}

struct Box {
  int x0, y0, x1, y1;  // x1 and y1 are past the end
  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Generous boxes round the stroked texts, all clear of the ball.
const Box captions{280, 80, 560, 290};
const Box try_label{60, 330, 220, 380};
const Box exit_label{340, 330, 415, 375};

// The symbol, an 8x8 glyph scaled 15 times, with its top-left corner here.
constexpr int kCellX = 68, kCellY = 121, kScale = 15;

bool in_cell(int x, int y) {
  return x >= kCellX && x < kCellX + 8 * kScale && y >= kCellY && y < kCellY + 8 * kScale;
}

using Glyph = std::array<std::array<bool, 8>, 8>;

// The symbol the chart shows beside 18, in blue on white.
Glyph chart_symbol_of_18(const Picture& try_screen) {
  Glyph g{};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) g[r][c] = try_screen.at(535 + c, 150 + r) == kBlue;
  return g;
}

bool empty(const Glyph& g) {
  for (const auto& row : g)
    for (bool bit : row)
      if (bit) return false;
  return true;
}

struct Shots {
  Picture try_screen, reveal, restored;
};

// The try screen, the finished reveal, and the bar once both labels have been hovered and left,
// which draws them in plain white: one run per clock, shared by the tests.
const Shots& shots(long clock) {
  static std::map<long, Shots> cache;
  auto found = cache.find(clock);
  if (found != cache.end()) return found->second;
  std::string dir = testing_support::scratch_dir();
  auto run = run_sim("--limit 2400 --clock " + std::to_string(clock),
                     "5 shot " + dir + "/try.png\n10 key enter\n1500 shot " + dir +
                         "/reveal.png\n2000 move 100 355\n2100 move 370 350\n2200 move 500 450\n"
                         "2300 shot " +
                         dir + "/restored.png\n");
  EXPECT_EQ(run.status, 3) << run.errors;
  Shots s{testing_support::read_png(dir + "/try.png"),
          testing_support::read_png(dir + "/reveal.png"),
          testing_support::read_png(dir + "/restored.png")};
  std::filesystem::remove_all(dir);
  return cache.emplace(clock, std::move(s)).first->second;
}

class RevealPicture : public ::testing::TestWithParam<long> {};

TEST_P(RevealPicture, SlashesCoverAllButTheBallAndTheTexts) {
  const Picture& p = shots(GetParam()).reveal;
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (from_rim_centre(x, y) < 116.5) continue;
      if (captions.holds(x, y) || try_label.holds(x, y) || exit_label.holds(x, y)) continue;
      ASSERT_EQ(p.at(x, y), slash_at(x, y)) << x << ", " << y;
    }
}

TEST_P(RevealPicture, BallIsWhiteAroundTheChartSymbolOfEighteenScaledFifteenTimes) {
  const Shots& s = shots(GetParam());
  Glyph g = chart_symbol_of_18(s.try_screen);
  ASSERT_FALSE(empty(g)) << "this clock gives 18 no symbol";
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (!inside_ball(x, y)) continue;
      std::uint8_t want = kWhite;
      if (in_cell(x, y) && g[(y - kCellY) / kScale][(x - kCellX) / kScale]) want = kRed;
      ASSERT_EQ(s.reveal.at(x, y), want) << x << ", " << y;
    }
}

TEST_P(RevealPicture, CentreRowCrossesFourRedPixelsOnTheLeftAndFiveOnTheRight) {
  const Shots& s = shots(GetParam());
  Glyph g = chart_symbol_of_18(s.try_screen);
  const Picture& p = s.reveal;
  const int y = 166;
  EXPECT_EQ(p.at(7, y), slash_at(7, y));
  for (int x = 8; x <= 11; ++x) EXPECT_EQ(p.at(x, y), kRed) << x;
  for (int x = 12; x <= 233; ++x) {
    bool symbol = in_cell(x, y) && g[(y - kCellY) / kScale][(x - kCellX) / kScale];
    EXPECT_EQ(p.at(x, y), symbol ? kRed : kWhite) << x;
  }
  for (int x = 234; x <= 238; ++x) EXPECT_EQ(p.at(x, y), kRed) << x;
  EXPECT_EQ(p.at(239, y), slash_at(239, y));
}

TEST_P(RevealPicture, CaptionsAreWhite) {
  const Picture& p = shots(GetParam()).reveal;
  // One caption in each band of 70 rows from 80, each starting at x = 285.
  int left[3] = {640, 640, 640};
  for (int y = captions.y0; y < captions.y1; ++y)
    for (int x = captions.x0; x < captions.x1; ++x) {
      if (p.at(x, y) == slash_at(x, y)) continue;
      ASSERT_EQ(p.at(x, y), kWhite) << x << ", " << y;
      int band = std::min((y - 80) / 70, 2);
      left[band] = std::min(left[band], x);
    }
  for (int band = 0; band < 3; ++band) {
    EXPECT_GE(left[band], 285) << "caption " << band + 1;
    EXPECT_LE(left[band], 290) << "caption " << band + 1;
  }
}

// The pixels of a label that are not background, with their colours.
std::map<std::pair<int, int>, std::uint8_t> label_pixels(const Picture& p, const Box& box) {
  std::map<std::pair<int, int>, std::uint8_t> pixels;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x)
      if (p.at(x, y) != slash_at(x, y)) pixels[{x, y}] = p.at(x, y);
  return pixels;
}

TEST_P(RevealPicture, LabelsAreWhiteWithAGreenTAndARedX) {
  const Shots& s = shots(GetParam());
  struct Label {
    const char* name;
    Box box;
    std::uint8_t key_colour;
    int left;             // where the label is drawn
    int key_left;         // where its key letter is drawn again
    bool letters_before;  // whether the key letter has letters on its left
  };
  const Label labels[] = {{"Try again", try_label, kGreen, 65, 65, false},
                          {"Exit", exit_label, kRed, 345, 364, true}};
  for (const Label& l : labels) {
    SCOPED_TRACE(l.name);
    auto revealed = label_pixels(s.reveal, l.box);
    auto restored = label_pixels(s.restored, l.box);
    ASSERT_FALSE(revealed.empty());
    // The letter is redrawn over itself: the same strokes, only its colour differs.
    ASSERT_EQ(revealed.size(), restored.size());
    int white_left = 640, key_min = 640, key_max = -1, white_after_key = 640, white_before_key = -1;
    for (const auto& [at, colour] : revealed) {
      ASSERT_TRUE(restored.count(at)) << at.first << ", " << at.second;
      EXPECT_EQ(restored.at(at), kWhite) << at.first << ", " << at.second;
      if (colour == l.key_colour) {
        key_min = std::min(key_min, at.first);
        key_max = std::max(key_max, at.first);
      } else {
        ASSERT_EQ(colour, kWhite) << at.first << ", " << at.second;
        white_left = std::min(white_left, at.first);
      }
    }
    ASSERT_LE(key_min, key_max) << "no key letter";
    for (const auto& [at, colour] : revealed) {
      if (colour != kWhite) continue;
      if (at.first > key_max) white_after_key = std::min(white_after_key, at.first);
      if (at.first < key_min) white_before_key = std::max(white_before_key, at.first);
      // The key letter stands apart: no white among its columns.
      EXPECT_TRUE(at.first < key_min || at.first > key_max) << at.first << ", " << at.second;
    }
    EXPECT_GE(key_min, l.key_left);
    EXPECT_LE(key_min, l.key_left + 3);
    EXPECT_GE(std::min(white_left, key_min), l.left);
    EXPECT_LE(std::min(white_left, key_min), l.left + 3);
    EXPECT_LT(white_after_key, 640) << "letters follow the key letter";
    EXPECT_EQ(white_before_key >= 0, l.letters_before);
  }
}

// The default clock and two others, for three different symbols.
INSTANTIATE_TEST_SUITE_P(Clocks, RevealPicture,
                         ::testing::Values(1000000000L, 1000003600L, 1234567890L));

TEST(Reveal, MultiplierZeroLeavesTheBallEmpty) {
  // The low 16 bits of this clock, 132, seed a first rand() that is a multiple of 200.
  const Shots& s = shots(999948420L);
  EXPECT_TRUE(empty(chart_symbol_of_18(s.try_screen))) << "the chart has no symbol beside 18";
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (inside_ball(x, y)) {
        ASSERT_EQ(s.reveal.at(x, y), kWhite) << x << ", " << y;
      }
}

TEST(Reveal, TonesAndPointerFollowTheSelectionExactly) {
  struct Case {
    const char* name;
    const char* script;
    double earliest, latest;  // when the selection is seen
  };
  const Case cases[] = {
      {"Enter", "10 key enter\n", 10.01, 10.01},
      {"left button in the ball", "0 move 123 166\n10 down left\n", 10.0, 15.0},
  };
  // Virtual milliseconds after the selection, from the first tone to the pointer shown for the bar.
  const std::vector<std::string> expected = {
      "0.000 sound 345",    "0.000 delay 30",     "30.000 nosound",   "30.000 mouse 2",
      "30.000 pointer off", "30.000 sound 3500",  "30.000 delay 900", "930.000 nosound",
      "930.000 mouse 1",    "930.000 pointer on",
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_sim("--limit 1200", c.script);
    const auto& t = run.timed_trace;
    std::size_t first = 0;
    while (first < t.size() && event_of(t[first]) != "sound 345") ++first;
    ASSERT_LT(first, t.size());
    double start = time_of(t[first]);
    EXPECT_GE(start, c.earliest);
    EXPECT_LE(start, c.latest);
    std::vector<std::string> got;
    for (std::size_t i = first; i < t.size() && got.size() < expected.size(); ++i) {
      char offset[32];
      std::snprintf(offset, sizeof offset, "%.3f ", time_of(t[i]) - start);
      got.push_back(offset + event_of(t[i]));
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(Reveal, KeysTypedDuringItWaitForTheBar) {
  struct Case {
    const char* name;
    const char* script;
    int tries;
  };
  // Enter at 10 selects at 10.01; the reveal is over at 940.01.
  const Case cases[] = {
      {"x in the first tone", "10 key enter\n20 key x\n", 1},
      {"x at 110 ms", "10 key enter\n110 key x\n", 1},
      {"X just before the end", "10 key enter\n939 key X\n", 1},
      {"t, then x in the second try", "10 key enter\n510 key t\n1500 key enter\n2000 key x\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_sim("", c.script);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto& t = run.timed_trace;
    std::size_t high = 0;
    while (high < t.size() && event_of(t[high]) != "sound 3500") ++high;
    ASSERT_LT(high + 2, t.size());
    ASSERT_EQ(event_of(t[high + 2]), "nosound");
    double reveal_end = time_of(t[high + 2]);
    int tries = 0, delays = 0;
    for (const std::string& line : t) {
      std::string e = event_of(line);
      if (e == "sound 345") ++tries;
      if (e == "delay 1000") ++delays;
      // Nothing reads the keyboard from the selection to the end of the reveal.
      if (e.rfind("getch", 0) == 0 && e != "getch 13") {
        EXPECT_GE(time_of(line), reveal_end) << e;
      }
    }
    EXPECT_DOUBLE_EQ(reveal_end, 940.01);
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(delays, 9) << "the About screen";
    EXPECT_EQ(event_of(t[t.size() - 2]), "text");
    EXPECT_EQ(event_of(t.back()), "exit 0");
  }
}

}  // namespace
