#include "pc/host/terminal/exit_guard.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace pc::term {
namespace {

// Ctrl+C and Ctrl+\ still signal in raw mode; neither they, a hang-up nor a kill may leave the
// shell without echo. Ctrl+Z (SIGTSTP) gives the shell its terminal back until SIGCONT.
constexpr std::array<int, 6> kSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGCONT};
constexpr std::size_t kStop = 4;
constexpr std::size_t kContinue = 5;

constexpr std::string_view kDefaultColour = "\x1b[39m";

// The signal handlers can see only what is reachable from here, hence the globals.
std::array<std::atomic<Restorer*>, 8> g_guarded{};
std::mutex g_mutex;  // guard/unguard against each other; never taken by a handler
int g_count = 0;
std::array<struct sigaction, kSignals.size()> g_previous{};
std::array<std::atomic<bool>, kSignals.size()> g_installed{};

void restore_all() {
  for (auto& slot : g_guarded) {
    if (Restorer* r = slot.load()) r->restore();
  }
}

// Raw mode made from the modes `t`. ISIG stays, so that Ctrl+C and Ctrl+Z still signal; output
// processing stays as it was.
termios raw_from(termios t) {
  t.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

bool same_modes(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
      a.c_lflag != b.c_lflag || cfgetispeed(&a) != cfgetispeed(&b) ||
      cfgetospeed(&a) != cfgetospeed(&b))
    return false;
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return true;
}

// Whether the terminal is ours to change: our process group has it in the foreground, or it is
// not our controlling terminal, where job control does not apply.
bool ours_to_change(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

// SIGTTOU blocked on this thread for the scope: should the terminal pass to another process
// group between our look and our change, the change is made rather than stopping the program
// (a handler's stop would be a hang, with no shell to continue it).
class NoTtyStop {
 public:
  NoTtyStop() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before_);
  }
  ~NoTtyStop() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  NoTtyStop(const NoTtyStop&) = delete;
  NoTtyStop& operator=(const NoTtyStop&) = delete;

 private:
  sigset_t before_{};
};

void on_signal(int sig, siginfo_t* info, void* context);
void on_stop(int sig, siginfo_t* info, void* context);
void on_continue(int sig, siginfo_t* info, void* context);

struct sigaction ours(std::size_t i) {
  struct sigaction a {};
  a.sa_sigaction = i == kStop ? on_stop : i == kContinue ? on_continue : on_signal;
  a.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&a.sa_mask);
  for (int sig : kSignals) sigaddset(&a.sa_mask, sig);
  return a;
}

bool is_ours(const struct sigaction& a) {
  return (a.sa_flags & SA_SIGINFO) && (a.sa_sigaction == on_signal || a.sa_sigaction == on_stop ||
                                       a.sa_sigaction == on_continue);
}

// Calls the handler that was there before ours; false when there was none (the default action,
// or the signal ignored).
bool call_previous(std::size_t i, int sig, siginfo_t* info, void* context) {
  const struct sigaction& before = g_previous[i];
  if (before.sa_flags & SA_SIGINFO) {
    before.sa_sigaction(sig, info, context);
    return true;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
    return true;
  }
  return false;
}

// The signal's default action, done by the signal itself, so that the parent sees what ended or
// stopped us (status 128 + sig, or the job stopped). Returns when that was a stop and we are
// continued (or the kernel let a stop signal pass: a process group with no shell to continue
// it is never stopped).
void act_by_default(int sig) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(sig);
}

std::size_t index_of(int sig) {
  std::size_t i = 0;
  while (i < kSignals.size() && kSignals[i] != sig) ++i;
  return i;
}

void on_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  restore_all();
  if (!call_previous(index_of(sig), sig, info, context)) act_by_default(sig);
  errno = saved_errno;
}

void on_stop(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  for (auto& slot : g_guarded) {
    if (Restorer* r = slot.load()) r->suspend();
  }
  if (!call_previous(kStop, sig, info, context)) {
    act_by_default(sig);
    // Continued: ours again, unless we were unguarded meanwhile.
    if (g_installed[kStop]) {
      const struct sigaction a = ours(kStop);
      sigaction(sig, &a, nullptr);
    }
  }
  // SIGCONT does this too; here for a stop that did not happen.
  for (auto& slot : g_guarded) {
    if (Restorer* r = slot.load()) r->resume();
  }
  errno = saved_errno;
}

void on_continue(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  for (auto& slot : g_guarded) {
    if (Restorer* r = slot.load()) r->resume();
  }
  call_previous(kContinue, sig, info, context);
  errno = saved_errno;
}

void install_handlers() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction before {};
    sigaction(kSignals[i], nullptr, &before);
    if (is_ours(before)) {  // left in place by someone who had replaced us; keep what we knew
      g_installed[i] = true;
      continue;
    }
    // An ignored signal (nohup) stays ignored: it cannot end or stop the program. SIGCONT
    // continues a stopped process whatever its handler.
    g_installed[i] =
        i == kContinue || (before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_IGN;
    if (!g_installed[i]) continue;
    g_previous[i] = before;
    const struct sigaction a = ours(i);
    sigaction(kSignals[i], &a, nullptr);
  }
}

void remove_handlers() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (!g_installed[i]) continue;
    g_installed[i] = false;
    struct sigaction now {};
    sigaction(kSignals[i], nullptr, &now);
    // Whoever replaced us since then keeps the signal.
    if (is_ours(now)) sigaction(kSignals[i], &g_previous[i], nullptr);
  }
}

}  // namespace

bool Restorer::enter_raw() {
  if (raw) return true;
  if (suspended) {  // continued in the background: fg gives us no SIGCONT when we were running
    resume();
    return raw;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  saved = t;
  modes = raw_from(t);
  // Set before the change, so that a signal in between still undoes it. In a background process
  // group the change stops us (SIGTTOU) until the shell gives us the terminal.
  raw = true;
  if (tcsetattr(fd, TCSANOW, &modes) != 0) {
    raw = false;
    return false;
  }
  return true;
}

void Restorer::restore() {
  NoTtyStop quiet;
  suspended = false;
  // Not ours any more (we were stopped in the background before our change took effect, or moved
  // there): the modes are those of whoever has the terminal now.
  if (raw.exchange(false) && ours_to_change(fd)) tcsetattr(fd, TCSANOW, &saved);
  if (coloured.exchange(false)) write_fully(fd, kDefaultColour);
}

void Restorer::suspend() {
  NoTtyStop quiet;
  if (raw) {
    suspended = true;  // first, so that enter_raw() never sees neither
    if (raw.exchange(false) && ours_to_change(fd)) tcsetattr(fd, TCSANOW, &saved);
  }
  if (coloured.exchange(false)) write_fully(fd, kDefaultColour);
}

void Restorer::resume() {
  NoTtyStop quiet;
  if (!ours_to_change(fd)) return;
  if (!suspended) {
    if (raw) tcsetattr(fd, TCSANOW, &modes);
    return;
  }
  if (resuming.test_and_set()) return;
  termios t{};
  if (suspended && tcgetattr(fd, &t) == 0) {
    // Already ours when enter_raw() set them after the stop was taken: keep what it saved.
    if (!same_modes(t, modes)) {
      saved = t;
      modes = raw_from(t);
    }
    raw = true;
    suspended = false;  // last, so that enter_raw() never sees neither
    if (tcsetattr(fd, TCSANOW, &modes) != 0) raw = false;
  }
  resuming.clear();
}

void guard(Restorer& r) {
  std::lock_guard lock(g_mutex);
  static const bool at_exit_registered = std::atexit(restore_all) == 0;
  (void)at_exit_registered;
  for (auto& slot : g_guarded) {
    Restorer* empty = nullptr;
    if (slot.compare_exchange_strong(empty, &r)) {
      if (g_count++ == 0) install_handlers();
      return;
    }
  }
}

void unguard(Restorer& r) {
  std::lock_guard lock(g_mutex);
  for (auto& slot : g_guarded) {
    Restorer* mine = &r;
    if (slot.compare_exchange_strong(mine, nullptr)) {
      if (--g_count == 0) remove_handlers();
      return;
    }
  }
}

void write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace pc::term
