#include "ops/tasks/task_location.h"

#include <sys/stat.h>

#include <cerrno>

#include "fs/another_ids_file.h"
#include "fs/paths.h"
#include "fs/read.h"
#include "fs/store.h"
#include "index/task_queries.h"
#include "parser/front_matter_id.h"

namespace vostrel::ops::tasks {

Result<std::optional<std::string>> indexed_task_path(const context::OperationContext& ctx,
                                                     const parser::id::EntityId& id) {
  auto conn = ctx.indexer.lock();
  if (!conn) return fail(conn.error());
  return index::task_queries::indexed_task_path(conn->db(), id.str());
}

Result<std::filesystem::path> locate_task(const context::OperationContext& ctx,
                                          const parser::id::EntityId& id) {
  const auto& root = ctx.project.root;
  auto own = fs::paths::task_path(root, id);
  if (!own) return own;
  // The id tasks/<id>.md holds when it is another task's file (a hand edit,
  // a link to another file), whether or not the rest of it parses: never
  // read, written or deleted as this task.
  std::optional<std::string> held;
  struct stat info {};
  if (::lstat(own->c_str(), &info) == 0 || errno != ENOENT) {
    auto text = fs::read::read_text_file(*own, fs::read::kMarkdownLimit);
    // One that cannot be read, or gives no other id, fails or passes the
    // caller's read as before.
    if (text) held = parser::other_id_in_front_matter(*text, id.str());
    if (!held) return own;
  }

  auto indexed = indexed_task_path(ctx, id);
  if (!indexed) return fail(indexed.error());
  if (*indexed) {
    // The index is input like any caller's path: it may be stale or edited.
    auto path = fs::paths::within_folder(root, "tasks", std::filesystem::path(**indexed));
    if (!path) return path;
    auto file = fs::read_task(*path);
    if (file && file->metadata.id == id) return path;
  }
  if (held) return fail(fs::another_ids_file(*own, id.str(), *held));
  return own;
}

}  // namespace vostrel::ops::tasks
