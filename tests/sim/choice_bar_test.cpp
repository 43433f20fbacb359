// The Try-again/Exit bar after the reveal, from the trace: which choice was made, when, and how
// often a label was redrawn (each highlight and each restore is a hide straight followed by a
// show).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "support/sim.h"

namespace {

using testing_support::event_of;
using testing_support::Picture;
using testing_support::run_sim;
using testing_support::SimRun;
using testing_support::time_of;

enum class Choice { none, try_again, exit };

const char* name_of(Choice c) {
  return c == Choice::none ? "none" : c == Choice::try_again ? "Try again" : "Exit";
}

struct Bar {
  Choice choice = Choice::none;
  int redraws = 0;
  double chosen = -1;  // the try loop's hide, or the About screen's show
};

// Try again is told by the next try's selection (each script ends with an Enter), Exit by the
// About screen's countdown. The try loop's hide and the About screen's show close the bar.
Bar read_bar(const SimRun& run) {
  const auto& t = run.timed_trace;
  Bar bar;
  std::size_t i = 0;
  while (i < t.size() && event_of(t[i]) != "sound 3500") ++i;
  while (i < t.size() && event_of(t[i]) != "mouse 1") ++i;
  if (i == t.size()) {
    ADD_FAILURE() << "no bar";
    return bar;
  }
  std::size_t start = i, end = t.size();
  for (std::size_t j = start + 1; j < t.size(); ++j) {
    std::string e = event_of(t[j]);
    if (e == "delay 1000" || e == "sound 345") {
      bar.choice = e == "delay 1000" ? Choice::exit : Choice::try_again;
      std::string closer = e == "delay 1000" ? "mouse 1" : "mouse 2";
      end = j;
      while (end > start && event_of(t[end]) != closer) --end;
      bar.chosen = time_of(t[end]);
      break;
    }
  }
  std::string last;  // the last hide or show, so that each hide is seen to be shown again
  for (std::size_t j = start + 1; j < end; ++j) {
    std::string e = event_of(t[j]);
    if (e == "mouse 2") ++bar.redraws;
    if (e == "mouse 1" && last != "mouse 2") ADD_FAILURE() << "a show without a hide: " << t[j];
    if (e == "mouse 2" && last == "mouse 2") ADD_FAILURE() << "two hides in a row: " << t[j];
    if (e == "mouse 1" || e == "mouse 2") last = e;
  }
  if (last == "mouse 2") ADD_FAILURE() << "the bar ends with the pointer hidden";
  return bar;
}

// Enter at 10 selects the ball at 10.01 and the bar starts at 940.01. The pointer starts at (0, 0).
const std::string select = "10 key enter\n";
const std::string on_try = "100 355", on_exit = "370 350", away = "500 450";

// Half a second after the script's last line, an Enter: the next try's selection if the bar chose
// Try again, and nothing to the bar or the About screen.
Bar run_bar(const std::string& script) {
  std::size_t last_line = script.rfind('\n', script.size() - 2);
  double last = std::stod(script.substr(last_line == std::string::npos ? 0 : last_line + 1));
  auto run = run_sim("--limit " + std::to_string(int(last) + 600),
                     script + std::to_string(int(last) + 500) + " key enter\n");
  EXPECT_EQ(run.status, 3) << run.errors;
  return read_bar(run);
}

struct Case {
  const char* name;
  std::string script;
  Choice choice;
  int redraws;
  double at = 940;  // the choice is made within a few milliseconds of this
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  Bar bar = run_bar(c.script);
  EXPECT_STREQ(name_of(bar.choice), name_of(c.choice));
  EXPECT_EQ(bar.redraws, c.redraws);
  if (c.choice != Choice::none) {
    EXPECT_GE(bar.chosen, c.at);
    EXPECT_LT(bar.chosen, c.at + 5);
  }
}

TEST(ChoiceBar, KeysAndLabels) {
  const Case cases[] = {
      {"x typed in the reveal ends the first pass", select + "500 key x\n", Choice::exit, 0},
      {"X typed in the reveal", select + "500 key X\n", Choice::exit, 0},
      {"t typed in the reveal", select + "500 key t\n", Choice::try_again, 0},
      {"T typed in the reveal", select + "500 key T\n", Choice::try_again, 0},
      {"x then t typed in the reveal: one key a pass", select + "500 key x t\n", Choice::exit, 0},
      {"x in the bar with the pointer away", select + "1000 key x\n", Choice::exit, 0, 1000},
      // A key read before the pointer is found on a label counts only once the hover is over.
      {"t typed in the reveal, then resting on Try again",
       select + "500 move " + on_try + "\n600 key t\n" + "2000 move " + away + "\n",
       Choice::try_again, 2, 2000},
      {"x typed in the reveal, then resting on Exit",
       select + "500 move " + on_exit + "\n600 key x\n2000 move " + away + "\n", Choice::exit, 2,
       2000},
      {"x typed in the reveal, then a click on Try again: Try again wins",
       select + "500 move " + on_try + "\n600 key x\n2000 down left\n2050 up left\n",
       Choice::try_again, 2, 2000},
      {"T read over Exit, then a click on Exit: Try again wins",
       select + "500 move " + on_exit + "\n600 key T\n2000 down left\n2050 up left\n",
       Choice::try_again, 2, 2000},
      {"x typed in the reveal, then straight from Try again to Exit and away",
       select + "500 move " + on_try + "\n600 key x\n2000 move " + on_exit + "\n3000 move " + away +
           "\n",
       Choice::exit, 4, 3000},
      {"t typed while hovering Try again", select + "1000 move " + on_try + "\n2000 key t\n",
       Choice::try_again, 2, 2000},
      {"T typed while hovering Exit", select + "1000 move " + on_exit + "\n2000 key T\n",
       Choice::try_again, 2, 2000},
      {"x typed while hovering Try again", select + "1000 move " + on_try + "\n2000 key x\n",
       Choice::exit, 2, 2000},
      // Ends the hover: restored, then highlighted again by the next pass.
      {"a typed while hovering Try again",
       select + "1000 move " + on_try + "\n1500 key a\n2500 move " + away + "\n", Choice::none, 4},
      {"F1 typed while hovering Exit",
       select + "1000 move " + on_exit + "\n1500 key 0 59\n2500 move " + away + "\n", Choice::none,
       4},
      {"Enter typed while hovering Exit, then a click",
       select + "1000 move " + on_exit + "\n1500 key enter\n2000 down left\n", Choice::exit, 4,
       2000},
      {"a typed away from the labels", select + "1000 key a\n", Choice::none, 0},
      // A key without a character is read as 0, then as its scan code.
      {"Ctrl+Right: its scan code 116 is read as t", select + "1000 key 0 116\n", Choice::try_again,
       0, 1000},
  };
  for (const Case& c : cases) check(c);
}

TEST(ChoiceBar, Buttons) {
  const Case cases[] = {
      {"click on Try again", select + "1000 move " + on_try + "\n1500 down left\n1600 up left\n",
       Choice::try_again, 2, 1500},
      {"click on Exit", select + "1000 move " + on_exit + "\n1500 down left\n1600 up left\n",
       Choice::exit, 2, 1500},
      {"held button moved onto Try again",
       select + "1000 move " + away + "\n1000 down left\n1500 move " + on_try + "\n",
       Choice::try_again, 2, 1500},
      {"held button moved onto Exit",
       select + "1000 move " + away + "\n1000 down left\n1500 move " + on_exit + "\n", Choice::exit,
       2, 1500},
      {"button held from the ball onto Exit",
       "0 move 123 166\n10 down left\n1500 move " + on_exit + "\n", Choice::exit, 2, 1500},
      {"click away from both labels",
       select + "1000 move " + away + "\n1100 down left\n1200 up left\n", Choice::none, 0},
      {"click between the labels", select + "1000 move 280 350\n1100 down left\n1200 up left\n",
       Choice::none, 0},
      {"right button on Try again",
       select + "1000 move " + on_try + "\n1100 down right\n1200 up right\n2000 move " + away +
           "\n",
       Choice::none, 2},
      {"middle button on Exit",
       select + "1000 move " + on_exit + "\n1100 down middle\n1200 up middle\n2000 move " + away +
           "\n",
       Choice::none, 2},
      // Four seconds of hovering is about 2000 passes of the hover loop: one highlight all along.
      {"resting on Try again", select + "1000 move " + on_try + "\n5000 move " + away + "\n",
       Choice::none, 2},
      {"resting on Exit", select + "1000 move " + on_exit + "\n5000 move " + away + "\n",
       Choice::none, 2},
      {"resting on Exit, then a click", select + "1000 move " + on_exit + "\n5000 down left\n",
       Choice::exit, 2, 5000},
  };
  for (const Case& c : cases) check(c);
}

TEST(ChoiceBar, HotRegionsIncludeTheirBounds) {
  struct Point {
    int x, y;
    Choice choice;
  };
  const Point points[] = {
      {65, 340, Choice::try_again},  {212, 340, Choice::try_again}, {65, 370, Choice::try_again},
      {212, 370, Choice::try_again}, {64, 355, Choice::none},       {213, 340, Choice::none},
      {65, 339, Choice::none},       {65, 371, Choice::none},       {343, 365, Choice::exit},
      {407, 340, Choice::exit},      {343, 340, Choice::exit},      {407, 365, Choice::exit},
      {342, 350, Choice::none},      {408, 340, Choice::none},      {343, 339, Choice::none},
      {343, 366, Choice::none},
  };
  for (Point p : points) {
    std::string at = std::to_string(p.x) + ", " + std::to_string(p.y);
    bool chosen = p.choice != Choice::none;
    check({at.c_str(),
           select + "1000 move " + std::to_string(p.x) + " " + std::to_string(p.y) +
               "\n1100 down left\n1200 up left\n",
           p.choice, chosen ? 2 : 0, 1100});
  }
}

constexpr std::uint8_t kGreen = 2, kRed = 4, kWhite = 15;
constexpr std::uint8_t kSlash[8] = {0xe0, 0xc1, 0x83, 0x07, 0x0e, 0x1c, 0x38, 0x70};

struct Box {
  int x0, y0, x1, y1;  // x1 and y1 are past the end
};
const Box try_label{60, 330, 220, 380};
const Box exit_label{340, 330, 415, 375};

// The colours of a label's strokes: everything in its box that is not the slash background.
std::set<int> label_colours(const Picture& p, const Box& box) {
  std::set<int> colours;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) {
      std::uint8_t background = (kSlash[y % 8] & (0x80 >> (x % 8))) ? 1 : 0;
      if (p.at(x, y) != background) colours.insert(p.at(x, y));
    }
  return colours;
}

TEST(ChoiceBar, LabelColours) {
  struct ShotCase {
    const char* name;
    std::string script;
    double shot;
    std::set<int> try_colours, exit_colours;
  };
  const ShotCase cases[] = {
      {"as the reveal left them", select, 1000, {kWhite, kGreen}, {kWhite, kRed}},
      {"hovering Try again", select + "1000 move " + on_try + "\n", 1500, {kGreen}, {kWhite, kRed}},
      {"after the first hover over Try again",
       select + "1000 move " + on_try + "\n1500 move " + away + "\n",
       1600,
       {kWhite},
       {kWhite, kRed}},
      {"hovering Exit", select + "1000 move " + on_exit + "\n", 1500, {kWhite, kGreen}, {kRed}},
      {"after the first hover over Exit",
       select + "1000 move " + on_exit + "\n1500 move " + away + "\n",
       1600,
       {kWhite, kGreen},
       {kWhite}},
      {"highlighted again after a key ended the hover",
       select + "1000 move " + on_try + "\n1500 key a\n",
       1600,
       {kGreen},
       {kWhite, kRed}},
      {"highlighted while a chosen Exit waits for the hover to end",
       select + "500 move " + on_try + "\n600 key x\n",
       2000,
       {kGreen},
       {kWhite, kRed}},
  };
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = testing_support::scratch_dir();
    char shot[64];
    std::snprintf(shot, sizeof shot, "%.3f shot ", c.shot);
    auto run = run_sim("--limit " + std::to_string(int(c.shot) + 10),
                       c.script + shot + dir + "/bar.png\n");
    ASSERT_EQ(run.status, 3) << run.errors;
    Picture p = testing_support::read_png(dir + "/bar.png");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(label_colours(p, try_label), c.try_colours);
    EXPECT_EQ(label_colours(p, exit_label), c.exit_colours);
  }
}

}  // namespace
