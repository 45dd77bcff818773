// The view of one task or document (`task show`, `doc show`).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vostrel::cli::output {

// The view of a `task.read` or `doc.read` output: the title in bold, the path
// dimmed, an empty line, one cyan-keyed line per metadata member (sorted,
// without `title` and null members, values as compact JSON), then, when the
// body is not empty, an empty line, a dimmed "---" and the body.
std::string format_task_show(const nlohmann::json& read_output);

// Prints format_task_show to standard output; a write failure is not reported.
void render_task_show(const nlohmann::json& read_output);

}  // namespace vostrel::cli::output
