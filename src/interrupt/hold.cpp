#include "interrupt/hold.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace vostrel::interrupt {

namespace {

// One word, so that a hold beginning on one thread and a signal arriving on
// another are ordered: either the signal is recorded, or the hold waits for
// the process to end by it. The handler touches nothing else but the
// async-signal-safe calls that end the process.
constexpr unsigned kSignalBits = 0xffu;  // the first signal recorded while held
constexpr unsigned kHeld = 1u << 8;
constexpr unsigned kEnding = 1u << 9;  // the process is ending by a signal
std::atomic<unsigned> state{0};
static_assert(std::atomic<unsigned>::is_always_lock_free,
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

void on_signal(int signal) {
  unsigned now = state.load();
  for (;;) {
    if ((now & kEnding) != 0) return;
    if ((now & kHeld) != 0) {
      if ((now & kSignalBits) != 0) return;
      if (state.compare_exchange_weak(now, now | static_cast<unsigned>(signal))) return;
      continue;
    }
    if (state.compare_exchange_weak(now, now | kEnding)) end_by(signal);
  }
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

void release() {
  unsigned now = state.load();
  for (;;) {
    if ((now & kEnding) != 0) return;
    const int signal = static_cast<int>(now & kSignalBits);
    const unsigned next = signal != 0 ? now | kEnding : now & ~kHeld;
    if (!state.compare_exchange_weak(now, next)) continue;
    if (signal != 0) end_by(signal);
    return;
  }
}

}  // namespace vostrel::interrupt
