// The script reader of the headless runner: good lines become timed inputs, and a bad line is
// named with its number and never runs anything.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "pc/host/virtual/script.h"
#include "support/sim.h"

namespace {

using pc::virt::ScriptEvent;

// The text goes in as a stream, so NUL bytes and a closing \r reach the reader unchanged. The
// reader sets `error` for a bad script and leaves it empty after a good one.
std::vector<ScriptEvent> read(const std::string& text,
                              std::optional<pc::virt::ScriptError>& error) {
  std::istringstream in(text);
  return pc::virt::read_script(in, error);
}

TEST(Script, ReadsEveryActionWithItsTime) {
  std::optional<pc::virt::ScriptError> error;
  auto events = read(
      "# a comment\n"
      "\n"
      "0 key t T 84 enter esc space backspace tab\n"
      "1.5 key 0 59 a\n"
      "  2 move -20 9999\n"
      "2 down left\n"
      "3.25 up middle\n"
      "4 shot out.png\r\n",
      error);
  ASSERT_FALSE(error) << error->message;
  ASSERT_EQ(events.size(), 6u);
  std::vector<int> codes;
  for (auto k : events[0].keys) codes.push_back(k.code);
  // A letter stands for its own code and a number for the code it spells, so T and 84 agree.
  EXPECT_EQ(codes, (std::vector<int>{116, 84, 84, 13, 27, 32, 8, 9}));
  // Three words, two keys: a code of 0 takes the next word, 59, as its scan code.
  ASSERT_EQ(events[1].keys.size(), 2u);
  EXPECT_EQ(events[1].time_us, 1500);
  EXPECT_EQ(events[1].keys[0].code, 0);
  EXPECT_EQ(events[1].keys[0].scan, 59);
  EXPECT_EQ(events[1].keys[1].code, 'a');
  EXPECT_EQ(events[2].x, -20);
  EXPECT_EQ(events[2].y, 9999);
  EXPECT_EQ(events[3].button, 1u);
  EXPECT_EQ(events[4].button, 4u);
  EXPECT_EQ(events[4].time_us, 3250);
  // This line ends in \r\n, and the \r must not become part of the file name.
  EXPECT_EQ(events[5].file, "out.png");
  EXPECT_EQ(events[5].line, 8);
}

TEST(Script, BadLinesAreNamed) {
  struct Case {
    const char* line;
    const char* message_part;
  };
  const Case cases[] = {
      {"x key a", "bad time"},
      {"-1 key a", "bad time"},
      {"1e3 key a", "bad time"},
      {"5", "missing action"},
      {"5 jump", "unknown action"},
      {"5 key", "at least one key"},
      {"5 key 256", "bad key code"},
      {"5 key -1", "bad key code"},
      {"5 key ab", "bad key code"},
      {"5 move 1", "two whole numbers"},
      {"5 move 1 2 3", "two whole numbers"},
      {"5 move a b", "two whole numbers"},
      {"5 down", "one button"},
      {"5 down thumb", "bad button"},
      {"5 shot", "one file name"},
  };
  for (const Case& c : cases) {
    std::optional<pc::virt::ScriptError> error;
    // The bad line is third, after a good one and a comment, so the number shows that comments are
    // counted. The good first line must yield no event either, or half a script could run.
    auto events = read(std::string("0 key a\n# fine\n") + c.line + "\n9 key b\n", error);
    ASSERT_TRUE(error) << c.line;
    EXPECT_EQ(error->line, 3) << c.line;
    EXPECT_NE(error->message.find(c.message_part), std::string::npos)
        << c.line << ": " << error->message;
    EXPECT_TRUE(events.empty());
  }
}

// A move takes any whole number, however long: the pointer is held on the screen where it goes
// (tests/pc/input_rules_test.cpp), so a number past the screen's edge needs only to stay past
// it, on its side. Anything that is no whole number is refused.
TEST(Script, MoveTakesAnyWholeNumber) {
  constexpr int kFar = 1'000'000;  // past the edge of any screen
  const std::string thirty(30, '9');
  struct Case {
    std::string words;
    bool good;
    int x = 0, y = 0;  // good: the coordinates read, or at least kFar off on that side
  };
  const Case cases[] = {
      {"0 0", true, 0, 0},
      {"-20 9999", true, -20, 9999},
      {"007 -0012", true, 7, -12},
      {"-0 " + std::string(40, '0') + "5", true, 0, 5},
      {"99999999999999999999 -99999999999999999999", true, kFar, -kFar},
      {thirty + " -" + thirty, true, kFar, -kFar},
      {"-" + thirty + " 000" + thirty, true, -kFar, kFar},
      {"1.5 2", false},
      {"2 1.5", false},
      {"x 2", false},
      {"2 +-3", false},
      {"+3 2", false},
      {"- 3", false},
      {"--3 0", false},
      {"3- 0", false},
      {"0x10 0", false},
      {"1e3 0", false},
      {thirty + "x 0", false},
      {"0 \xd9\xa3", false},  // an Arabic-Indic digit three
  };
  for (const Case& c : cases) {
    std::optional<pc::virt::ScriptError> error;
    auto events = read("5 move " + c.words + "\n", error);
    if (!c.good) {
      ASSERT_TRUE(error) << c.words;
      EXPECT_EQ(error->message, "move needs two whole numbers X Y") << c.words;
      continue;
    }
    ASSERT_FALSE(error) << c.words << ": " << error->message;
    ASSERT_EQ(events.size(), 1u) << c.words;
    const auto fits = [](int got, int want) {
      return std::abs(want) < kFar ? got == want : (want > 0 ? got >= kFar : got <= -kFar);
    };
    EXPECT_TRUE(fits(events[0].x, c.x)) << c.words << ": x " << events[0].x;
    EXPECT_TRUE(fits(events[0].y, c.y)) << c.words << ": y " << events[0].y;
  }

  // The whole runner takes it too: the session runs to its limit rather than being refused.
  auto run = testing_support::run_sim("--limit 100", "0 move " + thirty + " -" + thirty + "\n");
  EXPECT_EQ(run.status, 3) << run.errors;
}

// A message shows enough of a bad word to tell which it was, and every byte of it readable.
TEST(Script, MessagesShowBadWordsShortAndPrintable) {
  struct Case {
    std::string line;
    std::string message;
  };
  // A literal with a NUL inside needs its length given, 7 and 14 bytes here, or the string would
  // end at the NUL. Quote and backslash are escaped too, so the quotes round the word stay
  // unambiguous.
  const Case cases[] = {
      {"5 key " + std::string(50'000'000, 'a'), "bad key code '" + std::string(40, 'a') + "...'"},
      {std::string("5 ju\0mp", 7), "unknown action 'ju\\x00mp'"},
      {"5\x1b[2J key a", "bad time '5\\x1b[2J'"},
      {"5 down \xff\x7f'\\", "bad button '\\xff\\x7f\\x27\\x5c'"},
      {std::string("5 shot a\0b.png", 14), "shot file name 'a\\x00b.png' has a NUL byte"},
  };
  for (const Case& c : cases) {
    std::optional<pc::virt::ScriptError> error;
    read("0 key a\n" + c.line + "\n", error);
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->line, 2);
    EXPECT_EQ(error->message, c.message);
  }
}

TEST(Script, TimeMustNotGoBackwards) {
  std::optional<pc::virt::ScriptError> error;
  // Equal times are allowed, so the second line passes; 9.999 ms is one microsecond too early, and
  // the third is named.
  read("10 key a\n10 key b\n9.999 key c\n", error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, 3);
}

TEST(Script, RunnerRejectsBadInputWithStatusTwo) {
  auto bad_line = testing_support::run_sim("", "0 key a\n1 move x\n");
  EXPECT_EQ(bad_line.status, 2);
  EXPECT_NE(bad_line.errors.find(":2:"), std::string::npos) << bad_line.errors;
  EXPECT_TRUE(bad_line.trace.empty());

  // strtod reads "nan" and "inf" too; no clock or limit can be either.
  for (const char* options : {"--adapter cga", "--limit soon", "--clock", "--bogus", "--clock nan",
                              "--clock -nan", "--clock inf", "--limit nan", "--limit inf"}) {
    auto run = testing_support::run_sim(options, "");
    EXPECT_EQ(run.status, 2) << options;
  }
}

}  // namespace
