// vellmora-sim against what the outside world can do to it: outputs that cannot be written,
// names and scripts that are not what they seem, and runs with nothing left to happen. Every
// run here is killed if it takes longer than it may, so a hang fails the test, not the suite.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/sim.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;    // the exit status; -1 when it ended by a signal
  bool hung = false;  // still running when its time was up, and killed
  std::string errors;
};

// Runs vellmora-sim with `args` in the folder `dir`, its standard input written by `feed` (or
// empty), its standard error gathered; killed after `seconds`.
Outcome run(const std::vector<std::string>& args, const std::string& dir,
            const std::function<void(int)>& feed = {}, int seconds = 30) {
  signal(SIGPIPE, SIG_IGN);  // a feed to a runner that stopped reading gets EPIPE instead
  int in[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<char*> argv = {const_cast<char*>(VELLMORA_SIM)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (chdir(dir.c_str()) != 0 || dup2(in[0], 0) < 0 || dup2(null, 1) < 0 || dup2(err[1], 2) < 0)
      _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(err[1]);
  std::thread feeder([&] {
    if (feed) feed(in[1]);
    close(in[1]);
  });
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.hung = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{err[0], POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the runner has ended, or closed standard error
    outcome.errors.append(buffer, std::size_t(n));
  }
  close(err[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  feeder.join();
  if (WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
  return outcome;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::string read_file(const std::string& path) {
  std::stringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

// A whole session, Enter and then x: the program's own status is 0.
constexpr const char* kSession = "10 key enter\n1000 key x\n";

TEST(Runner, LostOutputEndsWithStatusFourAndSaysWhy) {
  const std::string dir = testing_support::scratch_dir();
  fs::create_directory(dir + "/folder");
  fs::create_directory(dir + "/read-only");
  chmod((dir + "/read-only").c_str(), 0555);
  mkfifo((dir + "/fifo").c_str(), 0666);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* shot;  // a shot to this file at 5 ms, if any
    const char* reason;
  };
  const Case cases[] = {
      {"trace on a full disk", {"--trace", "/dev/full"}, nullptr, "No space left on device"},
      {"trace in a missing folder", {"--trace", "missing/trace"}, nullptr, "No such file"},
      {"shot on a full disk", {}, "/dev/full", "not a regular file"},
      {"shot to a folder", {}, "folder", "Is a directory"},
      {"shot in a missing folder", {}, "missing/a.png", "No such file"},
      {"shot in a read-only folder", {}, "read-only/a.png", "Permission denied"},
      {"shot to a FIFO nobody reads", {}, "fifo", "not a regular file"},
      {"shot on the failure screen", {"--adapter", "none"}, "folder", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root writes into a read-only folder all the same.
    if (geteuid() == 0 && std::string(c.shot ? c.shot : "").starts_with("read-only")) continue;
    std::string script = kSession;
    if (c.shot) script = std::string("5 shot ") + c.shot + "\n" + script;
    write_file(dir + "/script", script);
    std::vector<std::string> args = c.options;
    args.push_back("script");
    const Outcome o = run(args, dir);
    ASSERT_FALSE(o.hung);
    EXPECT_EQ(o.status, 4) << o.errors;
    EXPECT_NE(o.errors.find(c.reason), std::string::npos) << o.errors;
    if (c.shot) {
      EXPECT_NE(o.errors.find("line 1: cannot write shot '"), std::string::npos);
    }
  }
  chmod((dir + "/read-only").c_str(), 0755);
  fs::remove_all(dir);
}

// A shot writes the file it names, and only that: a name the system would cut short is refused
// before anything runs.
TEST(Runner, ShotNameWithANulByteIsRefused) {
  const std::string dir = testing_support::scratch_dir();
  write_file(dir + "/script", std::string("5 shot a\0b.png\n", 15) + kSession);
  const Outcome o = run({"script"}, dir);
  EXPECT_EQ(o.status, 2) << o.errors;
  EXPECT_NE(o.errors.find("script:1: shot file name 'a\\x00b.png' has a NUL byte"),
            std::string::npos)
      << o.errors;
  EXPECT_FALSE(fs::exists(dir + "/a"));
  fs::remove_all(dir);
}

TEST(Runner, ScriptThatCannotBeReadIsAnError) {
  const std::string dir = testing_support::scratch_dir();
  fs::create_directory(dir + "/folder");
  for (const char* name : {"folder", "missing"}) {
    SCOPED_TRACE(name);
    const Outcome o = run({name}, dir, {}, 10);
    ASSERT_FALSE(o.hung);
    EXPECT_EQ(o.status, 2) << o.errors;
    EXPECT_NE(o.errors.find(std::string("cannot read script ") + name + ": "), std::string::npos)
        << o.errors;
  }
  fs::remove_all(dir);
}

// Lines are counted far past what 32 bits hold: 2^31 blank lines, then a bad one.
TEST(Runner, LineNumbersDoNotWrapAround) {
  const std::string dir = testing_support::scratch_dir();
  const Outcome o = run({"-"}, dir, [](int fd) {
    const std::string blank(1 << 20, '\n');
    for (int i = 0; i < 1 << 11; ++i)
      if (write(fd, blank.data(), blank.size()) != ssize_t(blank.size())) return;
    const std::string bad = "x key a\n";
    if (write(fd, bad.data(), bad.size()) < 0) return;
  });
  ASSERT_FALSE(o.hung);
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.errors.find("<stdin>:2147483649: bad time 'x'"), std::string::npos) << o.errors;
  fs::remove_all(dir);
}

// With no input left to come, a program that only waits for it is at the limit at once, however
// far away that is; what it still had to do with the input it got, it does first, and the shots
// still to come are taken all the same.
TEST(Runner, RunWithNothingLeftToHappenGoesStraightToTheLimit) {
  const std::string dir = testing_support::scratch_dir();
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* script;
    const char* must_have;  // a line the trace must hold
  };
  const Case cases[] = {
      {"the ball waits", {}, "", "mouse 1"},
      {"the bar waits", {}, "10 key enter\n", "nosound"},
      {"the failure screen waits for a key", {"--adapter", "none"}, "", "Press any key to halt:"},
      {"a click held on the ball is taken", {}, "10 move 123 166\n10 down left\n", "sound 345"},
      {"a key typed ahead is read", {}, "0 key enter\n", "sound 345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir + "/script", c.script);
    std::vector<std::string> args = c.options;
    for (const char* a : {"--limit", "1e12", "--trace", "trace", "script"}) args.push_back(a);
    const Outcome o = run(args, dir, {}, 20);
    ASSERT_FALSE(o.hung) << "still running after 20 s";
    EXPECT_EQ(o.status, 3) << o.errors;
    const std::string trace = read_file(dir + "/trace");
    EXPECT_TRUE(trace.ends_with("1000000000000.000 limit\n")) << trace;
    EXPECT_NE(trace.find(c.must_have), std::string::npos) << trace;
  }

  write_file(dir + "/script", "10 key enter\n5000 shot early.png\n900000000 shot late.png\n");
  const Outcome o = run({"--limit", "1e12", "script"}, dir, {}, 20);
  ASSERT_FALSE(o.hung) << "still running after 20 s";
  EXPECT_EQ(o.status, 3) << o.errors;
  const auto early = testing_support::read_png(dir + "/early.png");
  const auto late = testing_support::read_png(dir + "/late.png");
  EXPECT_EQ(early.pixels, late.pixels);
  fs::remove_all(dir);
}

}  // namespace
