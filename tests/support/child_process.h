// Runs a piece of a test in a forked child process, for behaviour that ends
// a process (signals): how the child ended and what it wrote on the way.
// Header-only.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace vostrel::test {

// How a child ended: by a signal (its number), or by an exit with a status;
// and the bytes it wrote to its report pipe before.
struct ChildEnd {
  int signal = 0;   // 0: it exited
  int status = -1;  // exit status when it exited
  std::string report;
  bool operator==(const ChildEnd&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ChildEnd& end) {
  if (end.signal != 0)
    return out << "ended by signal " << end.signal << ", reported \"" << end.report << "\"";
  return out << "exited with " << end.status << ", reported \"" << end.report << "\"";
}

// A ChildEnd for a child ended by `signal` after reporting `report`.
inline ChildEnd ended_by(int signal, std::string report) { return {signal, -1, std::move(report)}; }
// A ChildEnd for a child that exited with `status` after reporting `report`.
inline ChildEnd exited(int status, std::string report) { return {0, status, std::move(report)}; }

// Forks, runs `body` in the child with the write end of the report pipe
// (report(fd, text) writes there) and ends the child with exit status 0
// when `body` returns. Call only while the test program runs one thread.
inline ChildEnd run_in_child(const std::function<void(int report_fd)>& body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    end.report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  } else {
    end.status = WEXITSTATUS(status);
  }
  return end;
}

// In the child: writes `text` to the report pipe.
inline void report(int fd, const std::string& text) {
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(125);
}

}  // namespace vostrel::test
