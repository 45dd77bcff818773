/*
 * Opens the project a command works on and maps open failures to CliError. The write-lock wait
 * carries a callback that prints one notice to standard error.
 */
#include "cli/context.h"

#include <string>

#include "cli/output/stderr.h"

namespace vostrel::cli::context {

fs::write_lock::Wait write_lock_wait() {
  fs::write_lock::Wait wait;
  wait.on_long_wait = [](const std::filesystem::path& lock) {
    output::write_stderr_line({}, "waiting for another writer of this project (" + lock.string() + ")");
  };
  return wait;
}

std::expected<workspace::OpenedProject, error::CliError> load_project(
    const std::optional<std::filesystem::path>& project, std::int64_t cache_kib) {
  auto opened = workspace::open_project(project, cache_kib, write_lock_wait());
  // The workspace error is moved into open_failed, which picks the text and exit status.
  if (!opened) return std::unexpected(error::CliError::open_failed(std::move(opened.error())));
  return std::move(*opened);
}

}  // namespace vostrel::cli::context
