// The parsed command line as the program entry sees it.
#pragma once

#include <filesystem>
#include <optional>

namespace vostrel::cli::args {

// The root's global options, accepted before or after the subcommand at any
// depth, each at most once.
struct Cli {
  // --project PATH: the project root, taken as the operating system gives it.
  std::optional<std::filesystem::path> project;
  // --json: JSON output even on a terminal.
  bool json = false;
  // -v/--verbose: switch logging on.
  bool verbose = false;
};

}  // namespace vostrel::cli::args
