// The three list tables: tasks and search hits, themes, templates. Each takes
// an operation's JSON output and never fails on an unexpected shape: missing
// or mistyped members show placeholders ("—", "?").
#pragma once

#include <nlohmann/json.hpp>

#include "cli/output/table.h"

namespace vostrel::cli::output {

// "ID", "Title", "Status", "Priority", "Due"; one row per element of an array
// of search hits; an empty array (or a non-array) gives one row of centred
// "—" cells.
Table render_task_table(const nlohmann::json& hits);

// "ID", "Name", "Base", "Built-in"; one row per theme summary.
Table render_theme_table(const nlohmann::json& themes);

// "ID", "Label", "Description", "Variables"; one row per template description.
Table render_template_table(const nlohmann::json& templates);

}  // namespace vostrel::cli::output
