// Runs a program (usually the real vostrel-cli) in a child process and
// captures what it printed and its exit status. Header-only.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vostrel::test {

struct ProgramRun {
  std::vector<std::string> args;                                // without the program path
  std::vector<std::pair<std::string, std::string>> env;         // set in the child
  std::vector<std::string> unset_env;                           // removed in the child
  std::optional<std::filesystem::path> cwd;
  std::optional<std::filesystem::path> stdout_file;             // stdout to this file instead of a pipe
  std::optional<std::filesystem::path> stdin_file;              // stdin from this file instead of /dev/null
  std::optional<std::uint64_t> file_size_limit;                 // RLIMIT_FSIZE in the child, in bytes
};

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

namespace detail {
inline std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}
}  // namespace detail

// Runs `program` with `run`; stdout and stderr are captured separately (stdout
// read back from `stdout_file` when given). Standard input is `stdin_file`,
// else /dev/null.
inline ProgramResult run_program(const std::filesystem::path& program, const ProgramRun& run) {
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& name : run.unset_env) ::unsetenv(name.c_str());
    for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (run.cwd && ::chdir(run.cwd->c_str()) != 0) ::_exit(126);
    if (run.file_size_limit) {
      const rlimit limit{*run.file_size_limit, *run.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    int in = ::open(run.stdin_file ? run.stdin_file->c_str() : "/dev/null", O_RDONLY);
    ::dup2(in, 0);
    if (run.stdout_file) {
      int file = ::open(run.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(file, 1);
    } else {
      ::dup2(out_pipe[1], 1);
    }
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // Small outputs only: read stdout fully, then stderr (tests keep both short).
  ProgramResult result;
  result.out = detail::drain(out_pipe[0]);
  result.err = detail::drain(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (run.stdout_file) {
    int file = ::open(run.stdout_file->c_str(), O_RDONLY);
    result.out = detail::drain(file);
  }
  return result;
}

}  // namespace vostrel::test
