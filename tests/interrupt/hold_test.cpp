// The three signals that end a program, held and not: each case runs in a
// child process of its own, since acting on a signal ends the process.
#include <signal.h>

#include <gtest/gtest.h>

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
