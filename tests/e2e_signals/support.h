// Runs the real vostrel-cli and sends it the signals that end a program
// (SIGINT, SIGTERM, SIGHUP) while it works.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e_tasks/support.h"

namespace vostrel::e2e {

// The seed of a run's random moments: VOSTREL_SIGNAL_SEED when set (to
// replay a run), else a fresh one; printed either way.
inline std::uint64_t signal_seed() {
  std::uint64_t seed = 0;
  if (const char* text = std::getenv("VOSTREL_SIGNAL_SEED")) {
    seed = std::stoull(text);
  } else {
    seed = std::random_device{}();
  }
  std::printf("VOSTREL_SIGNAL_SEED=%llu\n", static_cast<unsigned long long>(seed));
  return seed;
}

// Waits at most `limit` for `pid` to end; true when it has ended. A child
// that does not end in time is killed (and reaped), so no test hangs on one.
inline bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Looked at without reaping it: the caller collects it.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  return false;
}

// "SIGINT", "SIGTERM" or "SIGHUP", for messages.
inline std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace vostrel::e2e
