/*
 * Opens a project in a fixed order: find the root, make it canonical, load the record, then
 * prepare and open the index and set its page cache. Each step returns at once on failure, wrapped
 * as an OpenError, so every later step works on a record that has already loaded.
 */
#include "workspace/open.h"

#include <system_error>

#include "index/schema.h"
#include "workspace/root.h"

namespace vostrel::workspace {

std::expected<OpenedProject, OpenError> open_project(const std::optional<std::filesystem::path>& project,
                                                     std::int64_t cache_kib,
                                                     const fs::write_lock::Wait& wait) {
  auto found = find_project_root(project);
  if (!found) return std::unexpected(found.error());
  std::error_code failure;
  std::filesystem::path root = std::filesystem::canonical(*found, failure);
  // The error names the root as found, since no canonical path exists when canonical() fails;
  // loading from the canonical path gives the record the resolved root.
  if (failure) return std::unexpected(OpenError::core(VostrelError::fs(*found, failure)));
  auto loaded = project::Project::load(root);
  if (!loaded) return std::unexpected(OpenError::core(loaded.error()));
  if (auto owned = index::indexer::Indexer::own_shared_files(*loaded, wait); !owned) {
    return std::unexpected(OpenError::core(owned.error()));
  }
  if (auto built = index::indexer::Indexer::index_if_missing(*loaded, wait); !built) {
    return std::unexpected(OpenError::core(built.error()));
  }
  auto indexer = index::indexer::Indexer::open(loaded->root);
  if (!indexer) return std::unexpected(OpenError::core(indexer.error()));
  if (auto rebuilt = indexer->rebuild_if_built_elsewhere(*loaded, wait); !rebuilt) {
    return std::unexpected(OpenError::core(rebuilt.error()));
  }
  // conn is scoped to this if-else, so the connection obtained here is used only to set the cache
  // size and lives no longer than this statement.
  if (auto conn = indexer->lock(); !conn) {
    return std::unexpected(OpenError::core(conn.error()));
  } else if (auto st = index::schema::set_page_cache(conn->db(), cache_kib); !st) {
    return std::unexpected(OpenError::core(st.error()));
  }
  return OpenedProject{std::move(*loaded), std::move(*indexer)};
}

}  // namespace vostrel::workspace
