// What the operations that rewrite one task file share (checklists,
// attachments): reading it strictly by identifier, and writing it back to the
// file that was read.
#pragma once

#include <filesystem>
#include <string>

#include "error/error.h"
#include "ops/context.h"
#include "ops/operation.h"
#include "parser/id.h"
#include "parser/task.h"

namespace vostrel::ops::tasks {

struct LoadedTask {
  std::filesystem::path path;  // where locate_task found it, guarded
  std::string before;          // the file's text as read
  parser::task::TaskFile file;
};

// Reads and parses the file of task `id`, found by locate_task (confined to
// the tasks folder). The text must be valid UTF-8: a rewrite must never
// replace bytes it could not read, so invalid UTF-8 is the FS error of the
// read and nothing is written. Errors: those of locate_task; the read's FS
// errors (a missing task names root/tasks/<id>.md); the task parser's PARSE
// error.
Result<LoadedTask> load_task_file(const context::OperationContext& ctx, const parser::id::EntityId& id);

// Sets `updated_at` to now, writes the file back to `task.path` (whatever id
// its front matter holds, so no other task's file is replaced) and re-indexes
// it. Returns the written path. Errors: the writer's FS errors, the index's.
Result<std::filesystem::path> rewrite_task_file(const context::OperationContext& ctx, LoadedTask& task);

// The default author of comments and attachments: the configured identity's
// id; "anonymous" when there is none or the settings cannot be loaded.
std::string current_author();

// The base of the mutating operations of this family that show no preview:
// side-effect class Mutating, the any-value output schema and the empty
// preview. A subclass gives its name, input schema, `execute` and `undo`.
class UnpreviewedMutation : public Operation {
 public:
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json output_schema() const override { return any_value_schema(); }
  Result<preview::OperationPreview> preview(const context::OperationContext&, nlohmann::json) const override {
    return empty_preview();
  }
};

}  // namespace vostrel::ops::tasks
