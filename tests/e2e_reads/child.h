// Runs the real vostrel-cli in ways the shared runner does not: with standard
// output on a terminal (text mode), or under a file-size limit. Header-only.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace vostrel::e2e {

struct ChildSetup {
  test::ProgramRun run;
  bool stdout_on_terminal = false;        // a pseudo-terminal in raw mode (no CR added)
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
};

inline test::ProgramResult run_child(const std::filesystem::path& program, const ChildSetup& setup) {
  int master = -1, slave = -1, out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
  if (setup.stdout_on_terminal) {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& name : setup.run.unset_env) ::unsetenv(name.c_str());
    for (const auto& [name, value] : setup.run.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (setup.run.cwd && ::chdir(setup.run.cwd->c_str()) != 0) ::_exit(126);
    if (setup.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
      rlimit limit{*setup.file_size_limit, *setup.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(setup.stdout_on_terminal ? slave : out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), setup.run.args.begin(), setup.run.args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  test::ProgramResult result;
  if (setup.stdout_on_terminal) {
    ::close(slave);
    ::close(out_pipe[0]);
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        result.out.append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once the child has closed the terminal
      }
    }
    ::close(master);
  } else {
    result.out = test::detail::drain(out_pipe[0]);
  }
  result.err = test::detail::drain(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace vostrel::e2e
