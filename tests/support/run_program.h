// Runs a program (usually the real vostrel-cli) in a child process and
// captures what it printed and its exit status: the one program runner of
// the end-to-end tests. Header-only.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace vostrel::test {

struct ProgramRun {
  std::vector<std::string> args;                         // without the program path
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  std::vector<std::string> unset_env;                    // removed in the child
  std::optional<std::filesystem::path> cwd;
  std::optional<std::filesystem::path> stdin_file;   // stdin from this file instead of /dev/null
  std::optional<std::filesystem::path> stdout_file;  // stdout to this file instead of a pipe
  std::optional<std::filesystem::path> stderr_file;  // stderr to this file instead of a pipe
  // Stdout on a pseudo-terminal of 200 columns that adds no carriage
  // returns, so the program writes its text output (stdout_file unset).
  bool stdout_on_terminal = false;
  // Stdout a pipe whose reading end is closed before the program starts, so
  // that its every write fails with EPIPE (stdout_file unset).
  bool stdout_closed = false;
  // RLIMIT_FSIZE in the child, in bytes, with SIGXFSZ ignored: a write past
  // the limit fails with EFBIG.
  std::optional<std::uint64_t> file_size_limit;
  // RLIMIT_AS in the child, in bytes: an allocation past it fails. A
  // sanitizer's runtime cannot start under such a limit.
  std::optional<std::uint64_t> address_space_limit;
  // The account the child runs as, its supplementary groups dropped, taken
  // just before the program starts (the test must run as root).
  struct Account {
    uid_t uid;
    gid_t gid;
  };
  std::optional<Account> account;
};

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// A child started by start_program, not yet waited for.
struct StartedProgram {
  pid_t pid = -1;
  int out = -1;  // read end of its stdout (a pipe or a terminal), -1 when sent to a file
  int err = -1;  // read end of its stderr pipe, -1 when sent to a file
  std::optional<std::filesystem::path> stdout_file;
  std::optional<std::filesystem::path> stderr_file;
};

namespace detail {

// Reads both descriptors at once until each reports its end (a terminal
// reports EIO once the child has closed it), so a child filling one pipe
// never waits on the other. Closes them; -1 stands for none.
inline void read_both(int out_fd, std::string& out, int err_fd, std::string& err) {
  pollfd polled[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&out, &err};
  int open = (out_fd >= 0) + (err_fd >= 0);
  char buffer[65536];
  while (open > 0) {
    if (::poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      const ssize_t got = ::read(polled[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      ::close(polled[i].fd);
      polled[i].fd = -1;  // poll skips negative descriptors
      --open;
    }
  }
}

// In the child: `path` opened with `flags` as descriptor `target`.
inline void redirect(const std::filesystem::path& path, int flags, int target) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(126);
}

}  // namespace detail

// Starts `program` with `run`; finish_program collects it. Aborts the test
// program when no pipe, terminal or child can be made.
inline StartedProgram start_program(const std::filesystem::path& program, const ProgramRun& run) {
  StartedProgram started;
  started.stdout_file = run.stdout_file;
  started.stderr_file = run.stderr_file;
  int out_write = -1;
  int err_write = -1;
  if (run.stdout_on_terminal) {
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 50;
    if (::openpty(&started.out, &out_write, nullptr, nullptr, &size) != 0) std::abort();
    ::fcntl(started.out, F_SETFD, FD_CLOEXEC);
    ::fcntl(out_write, F_SETFD, FD_CLOEXEC);
    termios mode{};
    ::tcgetattr(out_write, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(out_write, TCSANOW, &mode);
  } else if (!run.stdout_file) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    started.out = fds[0];
    out_write = fds[1];
    if (run.stdout_closed) {
      ::close(started.out);
      started.out = -1;
    }
  }
  if (!run.stderr_file) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    started.err = fds[0];
    err_write = fds[1];
  }
  // Built before the fork: the child only makes system calls.
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  started.pid = ::fork();
  if (started.pid < 0) std::abort();
  if (started.pid == 0) {
    for (const auto& name : run.unset_env) ::unsetenv(name.c_str());
    for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (run.cwd && ::chdir(run.cwd->c_str()) != 0) ::_exit(126);
    if (run.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{*run.file_size_limit, *run.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (run.address_space_limit) {
      const rlimit limit{*run.address_space_limit, *run.address_space_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    detail::redirect(run.stdin_file ? *run.stdin_file : std::filesystem::path("/dev/null"), O_RDONLY, 0);
    if (run.stdout_file) {
      detail::redirect(*run.stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 1);
    } else if (::dup2(out_write, 1) < 0) {
      ::_exit(126);
    }
    if (run.stderr_file) {
      detail::redirect(*run.stderr_file, O_WRONLY | O_CREAT | O_TRUNC, 2);
    } else if (::dup2(err_write, 2) < 0) {
      ::_exit(126);
    }
    if (run.account &&
        (::setgroups(0, nullptr) != 0 || ::setgid(run.account->gid) != 0 || ::setuid(run.account->uid) != 0)) {
      ::_exit(126);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (out_write >= 0) ::close(out_write);
  if (err_write >= 0) ::close(err_write);
  return started;
}

// Reads `started`'s standard error (a pipe) until it has printed one whole
// line or closed it, and gives what was read; finish_program then gives only
// what came after. For a test that acts while the program waits.
inline std::string read_error_line(const StartedProgram& started) {
  std::string line;
  char byte = 0;
  while (line.empty() || line.back() != '\n') {
    const ssize_t got = ::read(started.err, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    line.push_back(byte);
  }
  return line;
}

// Reads what `started` prints until it closes its output, waits for it, and
// gives its status and output (read back from the files it wrote to, if any).
inline ProgramResult finish_program(const StartedProgram& started) {
  ProgramResult result;
  detail::read_both(started.out, result.out, started.err, result.err);
  int status = 0;
  while (::waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (started.stdout_file) result.out = read_file(*started.stdout_file);
  if (started.stderr_file) result.err = read_file(*started.stderr_file);
  return result;
}

// Runs `program` with `run` to its end. Stdout and stderr are captured
// separately and read at once, so neither can fill up and stall the child.
inline ProgramResult run_program(const std::filesystem::path& program, const ProgramRun& run) {
  return finish_program(start_program(program, run));
}

}  // namespace vostrel::test
