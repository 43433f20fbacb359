#include "pc/host/terminal/exit_guard.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace pc::term {
namespace {

// Ctrl+C and Ctrl+\ still signal in raw mode; neither they, a hang-up nor a kill may leave the
// shell without echo.
constexpr std::array<int, 4> kSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The signal handlers can see only what is reachable from here, hence the globals.
std::array<std::atomic<Restorer*>, 8> g_guarded{};
std::mutex g_mutex;  // guard/unguard against each other; never taken by a handler
int g_count = 0;
std::array<struct sigaction, kSignals.size()> g_previous{};
std::array<bool, kSignals.size()> g_installed{};

void restore_all() {
  for (auto& slot : g_guarded) {
    if (Restorer* r = slot.load()) r->restore();
  }
}

void on_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  restore_all();
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction& before = g_previous[i];
    if (before.sa_flags & SA_SIGINFO) {
      before.sa_sigaction(sig, info, context);
      errno = saved_errno;
      return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      before.sa_handler(sig);
      errno = saved_errno;
      return;
    }
  }
  // End by the signal itself, so that the parent sees what killed us (status 128 + sig).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(sig);
  errno = saved_errno;
}

bool is_ours(const struct sigaction& a) {
  return (a.sa_flags & SA_SIGINFO) && a.sa_sigaction == on_signal;
}

void install_handlers() {
  struct sigaction ours {};
  ours.sa_sigaction = on_signal;
  ours.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&ours.sa_mask);
  for (int sig : kSignals) sigaddset(&ours.sa_mask, sig);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction before {};
    sigaction(kSignals[i], nullptr, &before);
    if (is_ours(before)) {  // left in place by someone who had replaced us; keep what we knew
      g_installed[i] = true;
      continue;
    }
    // An ignored signal (nohup) stays ignored: it cannot end the program.
    g_installed[i] = (before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_IGN;
    if (!g_installed[i]) continue;
    g_previous[i] = before;
    sigaction(kSignals[i], &ours, nullptr);
  }
}

void remove_handlers() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (!g_installed[i]) continue;
    struct sigaction now {};
    sigaction(kSignals[i], nullptr, &now);
    // Whoever replaced us since then keeps the signal.
    if (is_ours(now)) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

}  // namespace

void Restorer::restore() {
  if (raw.exchange(false)) tcsetattr(fd, TCSANOW, &saved);
  if (coloured.exchange(false)) write_fully(fd, "\x1b[39m");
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
