// Selecting the crystal ball: the left button strictly inside the selection circle, or Enter
// anywhere. The wait is over when the program hides the pointer for what follows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/sim.h"

namespace {

struct Case {
  const char* name;
  const char* script;
  bool selects;
  const char* options = "";
};

bool has(const std::vector<std::string>& trace, const std::string& event) {
  return std::find(trace.begin(), trace.end(), event) != trace.end();
}

// The hide that follows the selection comes after the reset (0) and the show (1).
bool selected(const testing_support::SimRun& run) {
  return has(run.trace, "mouse 2");
}

std::string click_at(int x, int y) {
  return "0 move " + std::to_string(x) + " " + std::to_string(y) + "\n10 down left\n20 up left\n";
}

TEST(BallWait, LeftButtonSelectsStrictlyInsideTheCircle) {
  struct Point {
    int x, y;
    bool selects;
  };
  // Hit-test centre (123, 166), radius 115: the ball's two leftmost rim columns do not count.
  const Point points[] = {
      {9, 166, true},   {237, 166, true}, {8, 166, false},   {238, 166, false}, {123, 52, true},
      {123, 280, true}, {123, 51, false}, {123, 281, false}, {192, 258, false}, {54, 74, false},
      {237, 166, true}, {123, 166, true}, {7, 166, false},
  };
  for (Point p : points) {
    auto run = testing_support::run_sim("--limit 200", click_at(p.x, p.y));
    EXPECT_EQ(selected(run), p.selects) << p.x << ", " << p.y;
  }
}

TEST(BallWait, Sessions) {
  const Case cases[] = {
      {"right button alone", "0 move 123 166\n10 down right\n20 up right\n", false},
      {"middle button alone", "0 move 123 166\n10 down middle\n", false},
      {"click outside the ball", "0 move 400 400\n10 down left\n20 up left\n", false},
      {"held button moved onto the ball", "0 move 400 400\n10 down left\n50 move 123 166\n", true},
      {"enter anywhere", "0 move 600 10\n10 key enter\n", true},
      {"enter with no mouse", "10 key enter\n", true, "--no-mouse"},
      {"no mouse: a click selects nothing", "0 move 123 166\n10 down left\n", false, "--no-mouse"},
  };
  for (const Case& c : cases) {
    auto run = testing_support::run_sim(std::string("--limit 200 ") + c.options, c.script);
    EXPECT_EQ(selected(run), c.selects) << c.name;
    EXPECT_TRUE(has(run.trace, "pointer on") || std::string(c.options) == "--no-mouse") << c.name;
  }
}

TEST(BallWait, KeysAreReadOneAtATimeAndTheRestWaitForLater) {
  // Letters before Enter are read and dropped; what comes after the Enter stays unread.
  auto outside = testing_support::run_sim("--limit 200", "10 key a b c enter z\n");
  EXPECT_TRUE(selected(outside));
  std::vector<std::string> keys;
  for (const auto& line : outside.trace)
    if (line.rfind("getch", 0) == 0) keys.push_back(line);
  EXPECT_EQ(keys, (std::vector<std::string>{"getch 97", "getch 98", "getch 99", "getch 13"}));

  // Inside the circle, an Enter read by the outer poll is followed by one more inner pass,
  // which reads one more key.
  auto inside = testing_support::run_sim("--limit 200",
                                         "0 move 400 400\n10 move 123 166\n10 key enter y z\n");
  EXPECT_TRUE(selected(inside));
  EXPECT_TRUE(has(inside.trace, "getch 121"));
  EXPECT_FALSE(has(inside.trace, "getch 122"));
}

TEST(BallWait, PointerIsResetHiddenAndShownForTheWait) {
  auto run = testing_support::run_sim("--limit 200", "10 key enter\n");
  auto at = [&](const std::string& e) {
    return std::find(run.trace.begin(), run.trace.end(), e) - run.trace.begin();
  };
  EXPECT_LT(at("mouse 0"), at("mouse 1"));
  EXPECT_LT(at("mouse 1"), at("pointer on"));
  EXPECT_LT(at("pointer on"), at("getch 13"));
  EXPECT_LT(at("getch 13"), at("mouse 2"));
  EXPECT_LT(at("mouse 2"), at("pointer off"));
}

}  // namespace
