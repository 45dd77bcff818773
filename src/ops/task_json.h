// The task JSON view: a task's front matter as the one JSON object that the
// task reads and lists hand out.
#pragma once

#include <nlohmann/json.hpp>

#include "parser/task.h"

namespace vostrel::ops {

// The 23 members, always all present (absent values as null, empty lists as
// []); the task's own times end in "+00:00", checklist item and attachment
// times in "Z"; unknown front-matter keys only inside `extra`. Never fails.
nlohmann::json task_metadata_to_json(const parser::task::TaskMetadata& metadata);

}  // namespace vostrel::ops
