// The project export: the record, the tasks and the top-level documents as
// one JSON document, or the tasks and documents as NDJSON records. Reads the
// Markdown files themselves, never the index, and writes nothing.
// (`export` is a C++ keyword, hence the namespace's trailing underscore.)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "parser/task.h"
#include "project/project.h"

namespace vostrel::project::export_ {

enum class ExportFormat { Json, Ndjson };

// Restricts the exported tasks; documents are never filtered.
struct ExportScope {
  // When present, a task's status must equal one of these (an empty list
  // keeps no task).
  std::optional<std::vector<std::string>> statuses;
  // When present, a task must carry at least one of these tags (an empty
  // list keeps no task).
  std::optional<std::vector<std::string>> tags;
};

struct ExportOptions {
  ExportFormat format = ExportFormat::Json;
  bool include_docs = false;  // the ".md" files directly inside "docs"
  std::optional<ExportScope> scope;
};

// The export text. Task files are the ".md" files directly inside
// root/"tasks", in name byte order, each parsed before the scope is applied
// (a broken file fails the export even when the scope would drop it);
// documents likewise directly inside root/"docs".
// Json: {"project", "tasks", "docs"} in that order, two-space indentation,
// then "\n"; the record as project_file_to_json gives it; a task as
// {"body", "metadata", "path"}, a document as {"body", "metadata" (or null),
// "path", "title" (or null)}. Ndjson: per task, then per document, the
// compact line {"data", "kind": "task"/"doc"} and "\n"; empty text for no
// records. A missing folder has no files (fs::list_kind_folder). Errors: FS
// naming a folder that cannot be listed; a file's FS or PARSE error; SERDE.
// No partial text.
Result<std::string> export_project(const Project& project, const ExportOptions& options);

// The 20-key metadata object: id, title, description, status, priority,
// story_points, parent_id, due, start_date, estimated_completion,
// completed_at, order, tags, assignees, depends_on, checklist, project,
// created_at, updated_at, extra (unknown keys; {} when none), absent values
// as null. Times end in "+00:00" (0/3/6/9 fraction digits); checklist items'
// completed_at ends in "Z". Attachments, sprint and epic are left out.
nlohmann::json metadata_to_json(const parser::task::TaskMetadata& metadata);

}  // namespace vostrel::project::export_
