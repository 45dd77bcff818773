#include "interrupt/hold.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace vostrel::interrupt {

namespace {

// One word, so that a hold beginning on one thread and a signal arriving on
// another are ordered: either the signal is recorded, or the hold waits for
// the process to end by it. The handlers touch nothing else but the farewell
// below and the async-signal-safe calls that end the process.
constexpr unsigned kSignalBits = 0xffu;  // the first signal recorded while held
constexpr unsigned kHeld = 1u << 8;
constexpr unsigned kEnding = 1u << 9;     // the process is ending by a signal
constexpr unsigned kSettled = 1u << 10;   // a recorded signal waits only kGrace
constexpr unsigned kFarewell = 1u << 11;  // ending by writing the farewell
std::atomic<unsigned> state{0};
static_assert(std::atomic<unsigned>::is_always_lock_free,
              "the signal handler may use only lock-free atomics");

// Written by settle() before the hold is marked settled, read only by the
// alarm that a settled hold arms, so never both at once.
char farewell_text[1024];
std::atomic<std::size_t> farewell_size{0};
std::atomic<bool> farewell_needed{false};
static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may use only lock-free atomics");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Ends the process by `signal`'s default action, from a handler or not.
[[noreturn]] void end_by(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  // Inside the handler the signal is blocked; it must reach the process now.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // The default action of the three signals ends the process before raise
  // returns; this only keeps the promise of not returning.
  ::_exit(128 + signal);
}

void arm_grace() { ::alarm(static_cast<unsigned>(kGrace.count())); }

// The grace of a settled hold ran out: the program says its farewell, or
// ends by the signal it recorded. A farewell that stalls on a standard error
// nobody reads is cut short by the next alarm, which finds it under way.
void on_alarm(int) {
  const std::size_t size = farewell_size.load();
  const bool farewell = size > 0 && farewell_needed.load();
  unsigned now = state.load();
  for (;;) {
    if ((now & kEnding) != 0) {
      if ((now & kFarewell) != 0) ::_exit(0);
      return;
    }
    if ((now & kSignalBits) == 0) return;  // no signal waits: not ours to act on
    if (state.compare_exchange_weak(now, now | kEnding | (farewell ? kFarewell : 0u))) break;
  }
  if (size == 0) end_by(static_cast<int>(now & kSignalBits));
  if (!farewell) ::_exit(0);
  arm_grace();
  const char* rest = farewell_text;
  std::size_t left = size;
  while (left > 0) {
    const ssize_t wrote = ::write(STDERR_FILENO, rest, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    rest += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  ::_exit(0);
}

void on_signal(int signal) {
  unsigned now = state.load();
  for (;;) {
    if ((now & kEnding) != 0) return;
    if ((now & kHeld) != 0) {
      if ((now & kSignalBits) != 0) return;
      if (state.compare_exchange_weak(now, now | static_cast<unsigned>(signal))) {
        if ((now & kSettled) != 0) arm_grace();
        return;
      }
      continue;
    }
    if (state.compare_exchange_weak(now, now | kEnding)) end_by(signal);
  }
}

void install_alarm() {
  struct sigaction action {};
  action.sa_handler = on_alarm;
  sigemptyset(&action.sa_mask);
  // The second alarm must reach a handler still writing the farewell.
  action.sa_flags = SA_NODEFER;
  ::sigaction(SIGALRM, &action, nullptr);
}

}  // namespace

void install() {
  for (int signal : kSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // A held signal must not fail the step's system calls with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
}

void hold() {
  unsigned now = state.load();
  while ((now & kEnding) == 0) {
    if (state.compare_exchange_weak(now, now | kHeld)) return;
  }
  for (;;) ::pause();
}

void settle(std::string_view farewell) {
  unsigned now = state.load();
  if ((now & kHeld) == 0 || (now & kSettled) != 0) return;
  install_alarm();
  const std::size_t size = std::min(farewell.size(), sizeof farewell_text);
  if (size > 0) std::memcpy(farewell_text, farewell.data(), size);
  farewell_size.store(size);
  farewell_needed.store(true);
  while ((now & kEnding) == 0) {
    if (state.compare_exchange_weak(now, now | kSettled)) {
      if ((now & kSignalBits) != 0) arm_grace();
      return;
    }
  }
}

void farewell_said() { farewell_needed.store(false); }

void release() {
  unsigned now = state.load();
  for (;;) {
    if ((now & kEnding) != 0) return;
    const int signal = static_cast<int>(now & kSignalBits);
    const unsigned next = signal != 0 ? now | kEnding : now & ~(kHeld | kSettled);
    if (!state.compare_exchange_weak(now, next)) continue;
    if (signal != 0) end_by(signal);
    return;
  }
}

}  // namespace vostrel::interrupt
