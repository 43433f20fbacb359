// Whole sessions of the program: the try loop, the About screen with its countdown, and the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "pc/graphics/fonts/font8x8.h"
#include "support/sim.h"

namespace {

using testing_support::Picture;
using testing_support::run_sim;

int count(const std::vector<std::string>& trace, const std::string& event) {
  return int(std::count(trace.begin(), trace.end(), event));
}

// Ends with the About screen's nine seconds, the pointer shown again, text mode and status 0.
void expect_about_and_end(const testing_support::SimRun& run) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(run.status, 0) << run.errors;
  std::vector<std::string> t = run.trace;
  // Twelve is the least there can be: nine delays, "mouse 1", "text" and "exit 0".
  ASSERT_GE(t.size(), 12u);
  EXPECT_EQ(t.back(), "exit 0");
  EXPECT_EQ(t[t.size() - 2], "text");
  // `end` is the index just past "mouse 1". The "pointer on" after it is optional, because a run
  // without a mouse never logs one.
  std::size_t end = t.size() - 2;
  if (t[end - 1] == "pointer on") --end;
  EXPECT_EQ(t[end - 1], "mouse 1");
  // The nine entries just before "mouse 1". With 20 entries and a "pointer on", `end` is 17,
  // "mouse 1" is at 16, and the range runs from 20 - 9 - 3 - 1 = 7 up to 16.
  EXPECT_EQ(std::vector<std::string>(t.end() - 9 - (t.size() - end) - 1, t.begin() + end - 1),
            std::vector<std::string>(9, "delay 1000"));
  // The total is nine as well, so nothing earlier in the session waited a whole second.
  EXPECT_EQ(count(t, "delay 1000"), 9);
}

TEST(Session, TriesAndTheirEnd) {
  struct Case {
    const char* name;
    const char* options;
    const char* script;
    int tries;
    int hides;  // mouse 2 calls: one per reveal, one per try after the first, one by the About
  };
  // Hides come to twice the tries: three tries give 3 reveals + 2 later tries + 1 for the About
  // screen = 6.
  const Case cases[] = {
      {"Exit on the first try", "", "10 key enter\n1000 key x\n", 1, 2},
      {"three tries", "",
       "10 key enter\n1000 key t\n1100 key enter\n2100 key T\n2200 key enter\n3200 key X\n", 3, 6},
      {"keyboard alone, no mouse", "--no-mouse",
       "10 key enter\n1000 key t\n1100 key enter\n2100 key x\n", 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_sim(c.options, c.script);
    expect_about_and_end(run);
    EXPECT_EQ(count(run.trace, "sound 345"), c.tries);
    EXPECT_EQ(count(run.trace, "mouse 2"), c.hides);
    EXPECT_EQ(count(run.trace, "mouse 0"), 1);
    if (std::string(c.options) == "--no-mouse") {
      EXPECT_EQ(count(run.trace, "pointer on"), 0);
    }
  }
}

// The pointer is off from the About screen's show and hide until the countdown has ended.
TEST(Session, CountdownShowsEachDigitForASecondWithThePointerHidden) {
  auto first = run_sim("", "10 key enter\n1000 key x\n");
  expect_about_and_end(first);
  double start = 0;
  for (const std::string& line : first.timed_trace) {
    if (line.find("delay 1000") != std::string::npos) {
      start = std::stod(line);
      break;
    }
  }
  ASSERT_GT(start, 1000);

  std::string dir = testing_support::scratch_dir();
  std::vector<std::pair<double, std::string>> lines = {{10, "key enter"}, {1000, "key x"}};
  for (int k = 0; k < 9; ++k) {
    lines.push_back({start + 1 + 1000 * k, "shot " + dir + "/early" + std::to_string(k) + ".png"});
    lines.push_back({start + 999 + 1000 * k, "shot " + dir + "/late" + std::to_string(k) + ".png"});
  }
  // Keys and clicks during the countdown change nothing.
  lines.push_back({start + 2500, "key t x enter"});
  lines.push_back({start + 2600, "move 437 175"});
  lines.push_back({start + 2700, "down left"});
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string script;
  for (const auto& [ms, action] : lines) script += std::to_string(ms) + " " + action + "\n";
  auto run = run_sim("", script);
  expect_about_and_end(run);
  EXPECT_EQ(run.timed_trace.back(), first.timed_trace.back()) << "the same end, to the microsecond";
  EXPECT_EQ(count(run.trace, "getch 116"), 0);

  for (int k = 0; k < 9; ++k) {
    for (const char* when : {"early", "late"}) {
      Picture p = testing_support::read_png(dir + "/" + when + std::to_string(k) + ".png");
      const pc::Glyph8x8& digit = pc::font8x8[std::size_t('9' - k)];
      for (int y = 161; y <= 189; ++y)
        for (int x = 411; x <= 464; ++x) {
          int gx = (x - 430) / 2, gy = (y - 170) / 2;
          bool set = x >= 430 && x < 446 && y >= 170 && y < 186 && (digit[gy] & (0x80 >> gx));
          ASSERT_EQ(p.at(x, y), set ? 4 : 15)
              << "digit " << 9 - k << " " << when << " at " << x << ", " << y;
        }
      EXPECT_EQ(p.at(5, 5), 7) << "light grey background";
      EXPECT_EQ(p.at(131, 91), 15) << "white panel";
      EXPECT_EQ(p.at(129, 89), 15) << "the panel's outline is white too";
      EXPECT_EQ(p.at(128, 88), 7);
    }
  }
  std::filesystem::remove_all(dir);

  // From the show and hide at the start to the show at the end, no pointer.
  auto on = std::find(run.trace.begin(), run.trace.end(), "getch 120");
  ASSERT_NE(on, run.trace.end());
  auto off = std::find(on, run.trace.end(), "pointer off");
  ASSERT_NE(off, run.trace.end());
  auto back_on = std::find(off, run.trace.end(), "pointer on");
  ASSERT_NE(back_on, run.trace.end());
  EXPECT_EQ(std::count(off, back_on, "delay 1000"), 9);
}

TEST(Session, NumbersBelowEightAndAboveEightyFiveKeepTheirSymbolsAcrossTries) {
  std::string dir = testing_support::scratch_dir();
  auto run = run_sim("", "5 shot " + dir + "/try1.png\n10 key enter\n1000 key t\n1005 shot " + dir +
                             "/try2.png\n1100 key enter\n2100 key t\n2105 shot " + dir +
                             "/try3.png\n2200 key enter\n3200 key x\n");
  expect_about_and_end(run);
  Picture tries[3] = {testing_support::read_png(dir + "/try1.png"),
                      testing_support::read_png(dir + "/try2.png"),
                      testing_support::read_png(dir + "/try3.png")};
  std::filesystem::remove_all(dir);
  auto symbol = [](const Picture& p, int n) {
    int k = 99 - n, x = 260 + 50 * (k / 15) + 25, y = 30 + 20 * (k % 15);
    std::vector<std::uint8_t> cell;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) cell.push_back(p.at(x + c, y + r));
    return cell;
  };
  int changed = 0;
  for (int n = 0; n < 100; ++n) {
    bool kept = n < 8 || n > 85;
    for (int t = 1; t < 3; ++t) {
      if (kept) {
        EXPECT_EQ(symbol(tries[t], n), symbol(tries[0], n)) << "number " << n << ", try " << t + 1;
      } else if (symbol(tries[t], n) != symbol(tries[0], n)) {
        ++changed;
      }
    }
  }
  EXPECT_GT(changed, 50) << "the symbols of 8..85 are drawn anew";
}

}  // namespace
