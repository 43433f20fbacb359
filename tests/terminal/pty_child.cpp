/*
 * Runs a test body in a forked child on its own pseudo-terminal and gathers what it writes. The
 * constructor wires up the child's streams; the parent then types, signals or waits for reports,
 * and finish reaps the child and returns the outcome. Screen and report text pile up in outcome_
 * through pump, while redirected output sits in temporary files until the end.
 */
#include "pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

std::string read_file(std::FILE* f) {
  std::string text;
  // The child wrote through the same open file, so the shared position stands at the end of its
  // text.
  std::rewind(f);
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  return text;
}

// Reads what is there now; false at end of file.
bool drain(int fd, std::string& into) {
  char buffer[512];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means that the descriptor is empty for now but still open.
    return !(n == 0 || (n < 0 && errno != EAGAIN));
  }
}

}  // namespace

void say(int report, std::string_view text) {
  while (!text.empty()) {
    // A write may take only part of the text, so the loop goes on with the rest.
    const ssize_t n = write(report, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

PtyChild::PtyChild(Wiring wiring, const Body& body) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0, "no pty");
  const winsize size{25, 80, 0, 0};
  ioctl(master_, TIOCSWINSZ, &size);
  slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(slave_ >= 0, "no pty slave");
  // Without this, drain would block once it had read all there is.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  // Taken before the fork, so the child cannot have changed the modes yet.
  tcgetattr(slave_, &initial_);
  out_ = std::tmpfile();
  err_ = std::tmpfile();
  int pipe_fds[2];
  check(out_ && err_ && pipe2(pipe_fds, O_CLOEXEC) == 0, "no files");

  std::fflush(nullptr);  // nothing of ours may be flushed twice
  pid_ = fork();
  check(pid_ >= 0, "no fork");
  if (pid_ == 0) {
    // A new session has no controlling terminal. That is what Wiring::none needs, and only a
    // session leader can claim the pty with TIOCSCTTY.
    setsid();
    if (wiring != Wiring::none) ioctl(slave_, TIOCSCTTY, 0);
    const bool on_pty = wiring == Wiring::terminal || wiring == Wiring::stdout_to_file;
    const int null = open("/dev/null", O_RDONLY);
    dup2(on_pty ? slave_ : null, STDIN_FILENO);
    dup2(wiring == Wiring::terminal ? slave_ : fileno(out_), STDOUT_FILENO);
    dup2(on_pty ? slave_ : fileno(err_), STDERR_FILENO);
    close(master_);
    close(slave_);
    body(pipe_fds[1]);
    // Skips the exit handlers and stream flushing inherited from the test program.
    _exit(0);
  }
  // While the parent held a write end, the report pipe could never reach end of file.
  close(pipe_fds[1]);
  report_ = pipe_fds[0];
  fcntl(report_, F_SETFL, O_NONBLOCK);
}

PtyChild::~PtyChild() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, report_}) {
    if (fd >= 0) close(fd);
  }
  if (out_) std::fclose(out_);
  if (err_) std::fclose(err_);
}

// Collects the child's output for up to `timeout_ms`; true if anything came.
bool PtyChild::pump(int timeout_ms) {
  pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
  if (poll(fds, report_ >= 0 ? 2 : 1, timeout_ms) <= 0) return false;
  drain(master_, outcome_.screen);
  if (report_ >= 0 && !drain(report_, outcome_.report)) {
    // A pipe at end of file makes poll return at once, so leaving it in the set would keep the
    // last loop in finish running forever.
    close(report_);
    report_ = -1;
  }
  return true;
}

bool PtyChild::await(std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Searches everything reported so far, so a text that came before the call counts too.
  while (outcome_.report.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pump(20);
  }
  return true;
}

void PtyChild::type(std::string_view bytes) {
  check(write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "cannot type");
}

void PtyChild::signal(int sig) {
  // Call this before finish, which sets pid_ to -1; kill takes -1 to mean every process it may
  // signal.
  kill(pid_, sig);
}

termios PtyChild::modes() const {
  termios t{};
  // Asks through the parent's own slave descriptor, so it still works after the child has ended.
  tcgetattr(slave_, &t);
  return t;
}

Outcome PtyChild::finish() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Output is read while waiting, or a child that filled the pty's buffer would block and never
  // end. After five seconds it is killed, and the status then shows SIGKILL.
  while (waitpid(pid_, &outcome_.status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &outcome_.status, 0);
      break;
    }
    pump(10);
  }
  // The child is reaped, so the destructor must not signal or wait for this number again.
  pid_ = -1;
  // The pty hands on the child's last bytes a moment after it is gone.
  while (pump(50)) {
  }
  outcome_.out = read_file(out_);
  outcome_.err = read_file(err_);
  return outcome_;
}
