// The three signals that end a program, held and not: each case runs in a
// child process of its own, since acting on a signal ends the process.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "interrupt/hold.h"
#include "support/child_process.h"

namespace vostrel::interrupt {
namespace {

using test::ended_by;
using test::exited;
using test::report;
using test::run_in_child;

struct Case {
  const char* name;
  std::function<void(int report_fd)> body;  // runs in a child, after install()
  test::ChildEnd end;
};

// Names a case in the test's messages.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Outside a hold each signal acts as its default action: the process ends
// by it at once, so the shell sees the signal.
Case outside_a_hold(const char* name, int signal) {
  return {name,
          [signal](int fd) {
            ::raise(signal);
            report(fd, "survived");
          },
          ended_by(signal, "")};
}

const Case kCases[] = {
    outside_a_hold("SigintOutsideAHold", SIGINT),
    outside_a_hold("SigtermOutsideAHold", SIGTERM),
    outside_a_hold("SighupOutsideAHold", SIGHUP),
    // Inside one the signal is recorded, the work goes on, and the release
    // ends the process by it.
    {"HeldUntilReleased",
     [](int fd) {
       hold();
       ::raise(SIGINT);
       report(fd, "held;");
       release();
       report(fd, "survived");
     },
     ended_by(SIGINT, "held;")},
    {"FirstOfSeveralIsActedOn",
     [](int fd) {
       hold();
       ::raise(SIGHUP);
       ::raise(SIGTERM);
       ::raise(SIGINT);
       report(fd, "held;");
       release();
     },
     ended_by(SIGHUP, "held;")},
    {"HoldingTwiceIsOneHold",
     [](int fd) {
       hold();
       hold();
       ::raise(SIGTERM);
       report(fd, "held;");
       release();
       report(fd, "survived");
     },
     ended_by(SIGTERM, "held;")},
    {"ArrivingOnAnotherThread",
     [](int fd) {
       hold();
       std::thread([] { ::raise(SIGTERM); }).join();
       report(fd, "held;");
       release();
     },
     ended_by(SIGTERM, "held;")},
    // A release with nothing recorded lets the next signal act at once.
    {"ReleasedWithoutASignal",
     [](int fd) {
       hold();
       release();
       report(fd, "released;");
       ::raise(SIGINT);
       report(fd, "survived");
     },
     ended_by(SIGINT, "released;")},
    {"ReleaseWithoutAHold",
     [](int fd) {
       release();
       report(fd, "released;");
       ::raise(SIGHUP);
     },
     ended_by(SIGHUP, "released;")},
    // A signal held to the end never ends the process: a command that keeps
    // its hold exits with its own status.
    {"NeverReleased",
     [](int fd) {
       hold();
       ::raise(SIGINT);
       report(fd, "held");
       ::_exit(3);
     },
     exited(3, "held")},
};

class Hold : public ::testing::TestWithParam<Case> {};

TEST_P(Hold, EndsTheProcessOnlyWhereItShould) {
  const Case& c = GetParam();
  const auto end = run_in_child([&](int fd) {
    install();
    c.body(fd);
  });
  EXPECT_EQ(end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Signals, Hold, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fills the pipe `fds` so that the next write to fds[1] blocks.
void fill(const int fds[2]) {
  const int flags = ::fcntl(fds[1], F_GETFL);
  ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
  const char block[4096] = {};
  while (::write(fds[1], block, sizeof block) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, flags);
}

// Once the change is over, a signal waits at most about a second for what
// the program says of it: a reader that never reads cannot keep it alive.
// The farewell goes to the report pipe, standing in for standard error.
const Case kSettledCases[] = {
    {"HeldBeforeSettling",
     [](int fd) {
       hold();
       ::raise(SIGINT);
       settle();
       report(fd, "settled;");
       for (;;) ::pause();
     },
     ended_by(SIGINT, "settled;")},
    {"ArrivingAfterSettling",
     [](int fd) {
       hold();
       settle();
       ::raise(SIGTERM);
       report(fd, "arrived;");
       for (;;) ::pause();
     },
     ended_by(SIGTERM, "arrived;")},
    {"ReleasedBeforeTheGrace",
     [](int fd) {
       hold();
       settle();
       ::raise(SIGHUP);
       release();
       report(fd, "survived");
     },
     ended_by(SIGHUP, "")},
    {"NoSignalLetsTheProgramGoOn",
     [](int fd) {
       hold();
       settle("made\n");
       std::this_thread::sleep_for(kGrace * 2);
       report(fd, "done");
       ::_exit(3);
     },
     exited(3, "done")},
    {"TheFarewellAndStatusZero",
     [](int fd) {
       ::dup2(fd, STDERR_FILENO);
       hold();
       settle("made (1)\n");
       ::raise(SIGINT);
       for (;;) ::pause();
     },
     exited(0, "made (1)\n")},
    {"AFarewellAlreadySaidIsNotRepeated",
     [](int fd) {
       ::dup2(fd, STDERR_FILENO);
       hold();
       settle("made (1)\n");
       farewell_said();
       ::raise(SIGINT);
       for (;;) ::pause();
     },
     exited(0, "")},
    {"AWriteNobodyReadsIsCutShort",
     [](int fd) {
       ::dup2(fd, STDERR_FILENO);
       int output[2];
       if (::pipe(output) != 0) ::_exit(125);
       fill(output);
       hold();
       settle("made (2)\n");
       std::thread([] {
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         ::raise(SIGTERM);
       }).detach();
       const char more[] = "more";
       (void)::write(output[1], more, sizeof more);
       report(fd, "written");
     },
     exited(0, "made (2)\n")},
    {"AFarewellNobodyReadsIsGivenUp",
     [](int fd) {
       int error[2];
       if (::pipe(error) != 0) ::_exit(125);
       fill(error);
       ::dup2(error[1], STDERR_FILENO);
       hold();
       settle("made (3)\n");
       ::raise(SIGINT);
       report(fd, "waiting");
       for (;;) ::pause();
     },
     exited(0, "waiting")},
    // Settling outside a hold leaves signals acting at once.
    {"SettlingWithoutAHold",
     [](int fd) {
       settle("made\n");
       report(fd, "settled;");
       ::raise(SIGINT);
       report(fd, "survived");
     },
     ended_by(SIGINT, "settled;")},
};

INSTANTIATE_TEST_SUITE_P(Settled, Hold, ::testing::ValuesIn(kSettledCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal ignored before the program began (`nohup`, a background job)
// stays ignored, held or not; the others are still handled.
TEST(Install, LeavesAnIgnoredSignalIgnored) {
  const auto end = run_in_child([](int fd) {
    ::signal(SIGHUP, SIG_IGN);
    install();
    ::raise(SIGHUP);
    report(fd, "outside;");
    hold();
    ::raise(SIGHUP);
    release();
    report(fd, "inside;");
    ::raise(SIGTERM);
  });
  EXPECT_EQ(end, ended_by(SIGTERM, "outside;inside;"));
}

}  // namespace
}  // namespace vostrel::interrupt
