/*
 * Provides the read-modify-write path for a single task file. load_task_file locates, reads and
 * parses the file and keeps the original text. The caller then edits the parsed file, and
 * rewrite_task_file stamps updated_at, writes to the same path and re-indexes it.
 */
#include "ops/tasks/task_file.h"

#include "fs/read.h"
#include "fs/store.h"
#include "ops/tasks/task_location.h"
#include "parser/reader.h"
#include "settings/settings.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::tasks {

Result<LoadedTask> load_task_file(const context::OperationContext& ctx, const parser::id::EntityId& id) {
  auto path = locate_task(ctx, id);
  if (!path) return fail(path.error());
  auto text = fs::read::read_text_file(*path, fs::read::kMarkdownLimit);
  if (!text) return fail(text.error());
  auto file = parser::parse_str(*text, *path);
  if (!file) return fail(file.error());
  return LoadedTask{std::move(*path), std::move(*text), std::move(*file)};
}

Result<std::filesystem::path> rewrite_task_file(const context::OperationContext& ctx, LoadedTask& task) {
  // updated_at is set on the caller's object, so afterwards the LoadedTask reflects what was
  // written, while `before` still holds the original text for undo.
  task.file.metadata.updated_at = timestamp::now();
  auto written = fs::write_task_at(ctx.project.root, task.path, task.file);
  if (!written) return fail(written.error());
  if (auto indexed = ctx.indexer.upsert_task_path(ctx.project, *written); !indexed) {
    return fail(indexed.error());
  }
  return written;
}

std::string current_author() {
  auto loaded = settings::load();
  if (loaded && loaded->me) return loaded->me->id;
  return "anonymous";
}

}  // namespace vostrel::ops::tasks
