#include "cli/context.h"

namespace vostrel::cli::context {

std::expected<workspace::OpenedProject, error::CliError> load_project(
    const std::optional<std::filesystem::path>& project, std::int64_t cache_kib) {
  auto opened = workspace::open_project(project, cache_kib);
  if (!opened) return std::unexpected(error::CliError::open_failed(std::move(opened.error())));
  return std::move(*opened);
}

}  // namespace vostrel::cli::context
