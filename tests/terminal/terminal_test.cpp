/*
 * Checks the terminal class from outside, by running it in a child on a pseudo-terminal and
 * comparing the exact bytes, modes and exit status that result. One table covers output and cursor
 * tracking, another the ways a program can end; single tests cover a missing terminal, raw key
 * input and an earlier signal handler. Where a test types or signals, it first waits for the child
 * to report "raw", so that the input cannot arrive before the modes have changed.
 */
#include "pc/host/terminal/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "key_text.h"
#include "pty_child.h"

namespace {

using namespace std::string_literals;

// Written in octal because D is a hex digit and "\x1bD" would be read as one longer escape.
const std::string kIndex = "\033D";  // index: down one row, same column
// The wrap is spelled out as a carriage return and a move down, rather than left to the terminal's
// own wrapping.
const std::string kWrap = "\r" + kIndex;
const std::string kReset = "\x1b[39m";

std::string xs(int n) {
  return std::string(static_cast<std::size_t>(n), 'x');
}

// Compares the input, output and local flags and the two read settings; control flags and line
// speeds are left out.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// --- What reaches the screen, on an 80-column terminal ---

struct OutputCase {
  const char* name;
  Wiring wiring;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*steps)(pc::Terminal&);
  std::string screen;  // up to the colour reset at the end
  std::string out;     // standard output, when redirected
};

const OutputCase kOutput[] = {
    {"ColoursAreAnsiForegrounds", Wiring::terminal,
     [](pc::Terminal& t) {
       // The PC and ANSI orders swap red and blue: colour 1 gives 34 and colour 4 gives 31.
       // Colours 8 to 15 repeat the pattern from 90.
       for (int c = 0; c < 16; ++c) t.write_console(c, "x");
       // Same colour as the last x, so no second colour sequence is expected.
       t.write_console(15, "y");
     },
     "\x1b[30mx\x1b[34mx\x1b[32mx\x1b[36mx\x1b[31mx\x1b[35mx\x1b[33mx\x1b[37mx"
     "\x1b[90mx\x1b[94mx\x1b[92mx\x1b[96mx\x1b[91mx\x1b[95mx\x1b[93mx\x1b[97mxy",
     ""},
    {"NewlineKeepsTheColumn", Wiring::terminal,
     [](pc::Terminal& t) { t.write_console(7, "ab\ncd\r\ne"); },
     "\x1b[37mab" + kIndex + "cd\r" + kIndex + "e", ""},
    {"WrapsOnWritingTheLastColumn", Wiring::terminal,
     [](pc::Terminal& t) {
       // The y lands in column 80 and the wrap follows at once, before z is written.
       t.write_console(7, xs(79));
       t.write_console(7, "yz");
     },
     "\x1b[37m" + xs(79) + "y" + kWrap + "z", ""},
    {"ClearHomesTheCursor", Wiring::terminal,
     [](pc::Terminal& t) {
       t.write_console(7, "abc");
       t.clear();
       // Exactly one full row after the clear. Had the column stayed at 3, the wrap would come
       // after 77 characters.
       t.write_console(7, xs(80));
     },
     "\x1b[37mabc\x1b[H\x1b[2J" + xs(80) + kWrap, ""},
    {"StdoutSharesTheCursor", Wiring::terminal,
     [](pc::Terminal& t) {
       t.write_console(2, "ab");
       // The newline goes out as "\r\n" here, so "345" leaves the cursor at column 3 and the next
       // 77 characters fill the row.
       t.write_stdout("12\n345");
       t.write_console(2, xs(77));
     },
     "\x1b[32mab12\r\n345" + xs(77) + kWrap, ""},
    {"StdoutAtTheEdgeLeavesTheWrapPending", Wiring::terminal,
     [](pc::Terminal& t) {
       // Standard output fills the row without a wrap; the next console write sends its colour,
       // then the wrap, then its text.
       t.write_stdout(xs(80));
       t.write_console(7, "a");
     },
     xs(80) + "\x1b[37m" + kWrap + "a", ""},
    {"RedirectedStdoutLeavesTheCursor", Wiring::stdout_to_file,
     [](pc::Terminal& t) {
       t.write_console(2, "ab");
       t.write_stdout("12\n345");
       // 2 + 78 = 80, so the wrap comes only if the redirected text did not move the cursor.
       t.write_console(2, xs(78));
     },
     "\x1b[32mab" + xs(78) + kWrap, "12\n345"},
    {"CodePage437BecomesUtf8", Wiring::terminal,
     [](pc::Terminal& t) { t.write_console(7, "\x01\xb0\xdb\x82\x7f"); }, "\x1b[37m☺░█é⌂", ""},
    {"ControllingTerminalWhenNoStreamIsOne", Wiring::controlling_only,
     [](pc::Terminal& t) {
       t.write_console(7, "hi");
       t.write_stdout("out");
     },
     "\x1b[37mhi", "out"},
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(TerminalOutput, ReachesTheScreen) {
  const OutputCase& c = GetParam();
  // The Terminal is destroyed when the body returns, and that is where the colour reset expected
  // at the end comes from.
  PtyChild child(c.wiring, [&c](int) {
    pc::Terminal t;
    c.steps(t);
  });
  const Outcome o = child.finish();
  EXPECT_EQ(o.screen, c.screen + kReset);
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(o.status, 0);
}

// The case names become test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(, TerminalOutput, testing::ValuesIn(kOutput),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Terminal, WithoutOneTextGoesToStandardErrorAndNoKeyComes) {
  PtyChild child(Wiring::none, [](int report) {
    pc::Terminal t;
    t.clear();
    t.write_console(12, "Graphics\xb0\n");
    const auto start = std::chrono::steady_clock::now();
    // The limit of two seconds lies well above the 500 ms allowed below, so sitting out the
    // timeout shows as "late".
    const bool key = t.wait_for_key(2000);
    const bool at_once = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500);
    say(report, (t.present() ? "present"s : "absent"s) + (key ? ", key" : ", no key") +
                    (at_once ? ", at once" : ", late"));
  });
  const Outcome o = child.finish();
  EXPECT_EQ(o.report, "absent, no key, at once");
  EXPECT_EQ(o.err, "Graphics░\n");
  EXPECT_EQ(o.screen, "");
}

TEST(Terminal, ReadsTypedKeysRawWithoutEcho) {
  PtyChild child(Wiring::terminal, [](int report) {
    pc::Terminal t;
    std::vector<pc::Keystroke> keys;
    t.read_keys(keys);
    say(report, "raw: ");
    while (keys.size() < 3 && t.wait_for_key(3000)) t.read_keys(keys);
    say(report, keys_text(keys));
  });
  // Keys typed before raw mode would be echoed and held back until a newline.
  ASSERT_TRUE(child.await("raw"));
  const termios raw = child.modes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl+C must still signal";
  // Five bytes make three keys: a (97), the up arrow (0:72) and Esc (27), which is what the
  // child's loop counts to.
  child.type("a\x1b[A\x1b");  // the lone ESC at the end is the Esc key
  const Outcome o = child.finish();
  EXPECT_EQ(o.report, "raw: 97 0:72 27");
  EXPECT_EQ(o.screen, "") << "typed keys must not echo";
  EXPECT_TRUE(same_modes(child.modes(), child.initial_modes()));
}

// --- Modes and colours come back however the program ends ---

enum class Ending { destructor, restore_call, exit_call, killed };

struct WayOut {
  const char* name;
  Ending ending;
  // The CtrlC case types byte 3 here and leaves sig at 0: the terminal itself must turn the byte
  // into SIGINT.
  std::string typed;  // to end the child's wait for a key
  int sig;            // sent instead
  int exit_status;    // or -1 when the child dies of `dies_of`
  int dies_of;
};

const WayOut kWaysOut[] = {
    {"Destructor", Ending::destructor, "k", 0, 0, 0},
    {"RestoreAlone", Ending::restore_call, "k", 0, 0, 0},
    {"Exit", Ending::exit_call, "k", 0, 3, 0},
    {"Sigterm", Ending::killed, "", SIGTERM, -1, SIGTERM},
    {"Sighup", Ending::killed, "", SIGHUP, -1, SIGHUP},
    {"CtrlC", Ending::killed, "\x03", 0, -1, SIGINT},
};

void PrintTo(const WayOut& w, std::ostream* os) {
  *os << w.name;
}

class TerminalWayOut : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalWayOut, RestoresModesAndColour) {
  const WayOut& w = GetParam();
  PtyChild child(Wiring::terminal, [&w](int report) {
    auto* t = new pc::Terminal;  // left undestroyed unless the case says so
    std::vector<pc::Keystroke> keys;
    // Sets a colour first, so that there is one to reset.
    t->write_console(4, "x");
    t->read_keys(keys);
    say(report, "raw");
    // The child waits here until the key comes; in the killed cases the signal should end it
    // during this wait.
    t->wait_for_key(5000);
    t->read_keys(keys);
    switch (w.ending) {
      case Ending::destructor:
        delete t;
        break;
      case Ending::restore_call:
        // Nothing else can put the modes back in this case: t is never deleted, and the child
        // leaves through _exit, which runs no exit handlers.
        t->restore();
        break;
      case Ending::exit_call:
        // Here t is not deleted either, so the restoring has to happen during exit.
        std::exit(3);
      case Ending::killed:
        break;  // the modes stay raw, should the signal not have ended us
    }
  });
  ASSERT_TRUE(child.await("raw"));
  // Without a real change of modes, the comparison after the end would prove nothing.
  ASSERT_FALSE(same_modes(child.modes(), child.initial_modes()));
  if (!w.typed.empty()) child.type(w.typed);
  if (w.sig != 0) child.signal(w.sig);
  const Outcome o = child.finish();

  EXPECT_TRUE(same_modes(child.modes(), child.initial_modes()));
  // The whole screen is compared, so a second reset would fail as well as a missing one.
  EXPECT_EQ(o.screen, "\x1b[31mx" + kReset);
  if (w.exit_status >= 0) {
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == w.exit_status) << o.status;
  } else {
    // Cleaning up must not turn the signal into a normal exit; the parent still has to see death
    // by that signal.
    EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == w.dies_of) << o.status;
  }
}

INSTANTIATE_TEST_SUITE_P(, TerminalWayOut, testing::ValuesIn(kWaysOut),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Terminal, SignalGoesOnToTheHandlerThatWasThere) {
  PtyChild child(Wiring::terminal, [](int report) {
    // Static, so that the handler, a lambda without captures, can reach it.
    static volatile sig_atomic_t got = 0;
    struct sigaction mine {};
    mine.sa_handler = [](int) { got = 1; };
    // Installed before the Terminal exists, so this is the handler it finds and has to pass the
    // signal on to.
    sigaction(SIGTERM, &mine, nullptr);
    {
      pc::Terminal t;
      std::vector<pc::Keystroke> keys;
      t.write_console(4, "x");
      t.read_keys(keys);
      say(report, "raw");
      while (!got) usleep(1000);
      say(report, ", handled");
      // Read while the Terminal is still alive, so "cooked" shows that the signal restored the
      // modes and not the destructor.
      termios modes{};
      tcgetattr(STDIN_FILENO, &modes);
      if (modes.c_lflag & ICANON) say(report, ", cooked");
    }
    struct sigaction now {};
    // With no new action given, this only reads the current one, after the Terminal has gone.
    sigaction(SIGTERM, nullptr, &now);
    if (now.sa_handler == mine.sa_handler) say(report, ", handler back");
  });
  ASSERT_TRUE(child.await("raw"));
  child.signal(SIGTERM);
  const Outcome o = child.finish();
  EXPECT_EQ(o.report, "raw, handled, cooked, handler back");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(same_modes(child.modes(), child.initial_modes()));
  EXPECT_EQ(o.screen, "\x1b[31mx" + kReset) << "reset once, by the signal";
}

}  // namespace
