// Start-up without a display: the failure screen as the program writes it, channel by channel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim.h"

namespace {

const std::vector<std::string> failure_screen = {
    R"(console 4 "Graphics error: ")",
    R"(console 10 "   Graphics hardware not detected\n")",
    R"(stdout "\n\n\n\n")",
    R"(console 9 "For Debug ")",
    R"(stdout "\n\n")",
    R"(console 6 "Mailt to")",
    R"(console 10 "  vellmora.team@example.org")",
    R"(console 6 "  with above error details")",
    R"(stdout "\n\n")",
    R"(console 9 "Press any key to halt:")",
};

TEST(FailureScreen, NoAdapterShowsTheScreenAndOneKeyEndsWithStatusOne) {
  auto run = testing_support::run_sim("--adapter none", "2500 key 0 59\n3000 key enter\n");
  ASSERT_EQ(run.status, 1) << run.errors;
  std::vector<std::string> expected = failure_screen;
  // An extended key is one key press: the 0 ends the wait, the scan code stays unread.
  expected.push_back("getch 0");
  expected.push_back("exit 1");
  EXPECT_EQ(run.trace, expected);
  ASSERT_FALSE(run.timed_trace.empty());
  EXPECT_EQ(run.timed_trace[run.timed_trace.size() - 2].substr(0, 9), "2500.000 ");
}

TEST(FailureScreen, WaitsForAKeyUntilTheLimit) {
  auto run = testing_support::run_sim("--adapter none --limit 5000", "");
  EXPECT_EQ(run.status, 3);
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back(), "limit");
  EXPECT_EQ(run.trace.size(), failure_screen.size() + 1);
}

TEST(FailureScreen, NoGraphicsCallFollowsAFailedStart) {
  auto run = testing_support::run_sim("--adapter none", "0 key x\n");
  ASSERT_EQ(run.status, 1);
  for (const std::string& line : run.trace) {
    EXPECT_NE(line.rfind("graph", 0), 0u) << line;
    EXPECT_NE(line, "text");
  }
}

}  // namespace
