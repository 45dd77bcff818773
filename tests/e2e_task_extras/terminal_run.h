// Runs the real program with standard output on a pseudo-terminal, so it
// chooses text mode; output post-processing is turned off so the bytes read
// are the bytes written.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/run_program.h"

namespace vostrel::e2e {

// The child's standard output goes to the pty slave, standard input to /dev/null and standard
// error to a pipe. The parent reads the pty master until it fails, drains the pipe, then waits for
// the child and maps its exit to a status.
inline test::ProgramResult run_on_terminal(const std::filesystem::path& program, const test::ProgramRun& run) {
  int master = -1;
  int slave = -1;
  struct winsize size {};
  size.ws_col = 200;
  size.ws_row = 50;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::abort();
  struct termios mode {};
  ::tcgetattr(slave, &mode);
  // Clearing OPOST stops the terminal from turning "\n" into "\r\n", so result.out can be compared
  // with the exact text the program wrote.
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::tcsetattr(slave, TCSANOW, &mode);
  int err_pipe[2];
  if (::pipe(err_pipe) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& name : run.unset_env) ::unsetenv(name.c_str());
    for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
    // 126 (chdir failed) and 127 (execv failed) are exit codes reserved by the shell, which keeps
    // them apart from the program's own statuses.
    if (run.cwd && ::chdir(run.cwd->c_str()) != 0) ::_exit(126);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(slave, 1);
    ::dup2(err_pipe[1], 2);
    ::close(master);
    ::close(err_pipe[0]);
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    // The argv pointers point into argv_text, which must stay alive until execv.
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
  ::close(err_pipe[1]);
  test::ProgramResult result;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      result.out.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed its side
    }
  }
  ::close(master);
  result.err = test::detail::drain(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal is reported as 128 plus the signal number.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace vostrel::e2e
