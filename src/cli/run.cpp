#include "cli/run.h"

#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <string>

#include "cli/output/format.h"
#include "cli/output/stderr.h"
#include "cli/output/stdout.h"
#include "cli/output/text.h"
#include "cli/tree.h"
#include "error/exception.h"
#include "index/events.h"
#include "interrupt/hold.h"
#include "logging/logging.h"

namespace vostrel::cli {

namespace {

// How long a command with logging on waits at its end for its log lines to
// reach the daily file.
constexpr std::chrono::seconds kLogFlushWait{5};

// The name the usage lines and the help show: the file name the program was
// started under, which whoever started it chose, kept to one safe line.
std::string program_name(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments.front().empty()) return tree::kProgramName;
  return output::single_line_safe(std::filesystem::path(arguments.front()).filename().string());
}

// Prints "error: {}" with `failure`'s text on standard error and gives its
// exit status. A change that failed or was refused is over as well: a signal
// it held ends the program by that signal once the line is out, or within
// interrupt::kGrace when nobody reads standard error.
std::uint8_t report(const error::CliError& failure) {
  interrupt::settle();
  output::write_stderr_line("error: ", failure.message());
  interrupt::release();
  return static_cast<std::uint8_t>(failure.exit_status());
}

std::uint8_t run_checked(const std::vector<std::string>& arguments) {
  // A closed pipe on standard output must end in the I/O exit status, not a
  // signal death; so must a write past the process's file-size limit, which
  // then fails with EFBIG and leaves no temporary file behind.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl-C, `timeout` or a closed terminal ends a command at once, except
  // once its change has begun (the runner holds them from there): then the
  // command makes the change whole, prints its result and exits with its
  // status, so what it says is what it did. Printing a made change's result
  // settles the hold, and the error line of one that was not made settles
  // and then releases it, so a reader that never reads cannot keep the
  // command alive.
  interrupt::install();

  tree::Tree tree(program_name(arguments), tree::registered());
  std::vector<std::string> rest(arguments.empty() ? arguments.end() : arguments.begin() + 1, arguments.end());
  tree::Outcome outcome = tree.parse(rest);
  if (outcome.exit_status) {
    (void)output::write_stdout(outcome.out);
    output::write_stderr(outcome.err);
    return static_cast<std::uint8_t>(*outcome.exit_status);
  }

  if (outcome.cli.verbose) {
    logging::init();
    index::events::set_warning_sink([](const index::events::Warning& warning) {
      logging::warn(warning.target, warning.message, warning.fields);
    });
  }
  bool json = output::detect_format(outcome.cli.json);
  auto result = outcome.action(tree::Invocation{outcome.cli.project, json});
  // The daily file is written by a thread of its own, which the end of the
  // process would not wait for: the lines of a short command reach it first.
  if (outcome.cli.verbose) (void)logging::flush(kLogFlushWait);
  if (result) return 0;
  return report(result.error());
}

}  // namespace

std::uint8_t run(const std::vector<std::string>& arguments) {
  // Every failure is meant to arrive as an error value; this is the last
  // resort for one that did not (memory exhausted, a library's exception),
  // so the program still ends with an error line and a status, the same as
  // a worker thread's exception handed back as the library's error gives.
  try {
    return run_checked(arguments);
  } catch (...) {
    return report(error::CliError::core(vostrel::error::from_exception(std::current_exception())));
  }
}

}  // namespace vostrel::cli
