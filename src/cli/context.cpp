#include "cli/context.h"

#include <system_error>

#include "index/schema.h"

namespace vostrel::cli::context {

bool is_project_root(const std::filesystem::path& folder) {
  std::error_code error;
  auto record = std::filesystem::status(folder / "project.json", error);
  if (error || !std::filesystem::exists(record)) return false;
  return std::filesystem::is_directory(folder / ".vostrel", error) && !error;
}

std::expected<std::filesystem::path, error::CliError> find_project_root(
    const std::optional<std::filesystem::path>& project) {
  if (project) {
    if (is_project_root(*project)) return *project;
    return std::unexpected(error::CliError::no_project(*project));
  }
  std::error_code failure;
  std::filesystem::path start = std::filesystem::current_path(failure);
  if (failure) return std::unexpected(error::CliError::io(failure));
  std::filesystem::path folder = start;
  for (int examined = 0; examined < kMaxFoldersExamined; ++examined) {
    if (is_project_root(folder)) return folder;
    std::filesystem::path parent = folder.parent_path();
    if (parent == folder || parent.empty()) break;
    folder = std::move(parent);
  }
  return std::unexpected(error::CliError::no_project(start));
}

std::expected<OpenedProject, error::CliError> load_project(const std::optional<std::filesystem::path>& project,
                                                           std::int64_t cache_kib) {
  auto found = find_project_root(project);
  if (!found) return std::unexpected(found.error());
  std::error_code failure;
  std::filesystem::path root = std::filesystem::canonical(*found, failure);
  if (failure) return std::unexpected(error::CliError::core(VostrelError::fs(*found, failure)));
  auto loaded = project::Project::load(root);
  if (!loaded) return std::unexpected(error::CliError::core(loaded.error()));
  auto indexer = index::indexer::Indexer::open(loaded->root);
  if (!indexer) return std::unexpected(error::CliError::core(indexer.error()));
  if (auto conn = indexer->lock(); !conn) {
    return std::unexpected(error::CliError::core(conn.error()));
  } else if (auto st = index::schema::set_page_cache(conn->db(), cache_kib); !st) {
    return std::unexpected(error::CliError::core(st.error()));
  }
  return OpenedProject{std::move(*loaded), std::move(*indexer)};
}

}  // namespace vostrel::cli::context
