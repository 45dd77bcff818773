// Resources: the project's task and document files, addressed as
// "vostrel://{project id}/tasks/{task id}" and
// "vostrel://{project id}/docs/{path under docs}", with Markdown content.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/error.h"
#include "ops/context.h"

namespace vostrel::mcp::resources {

// {"resources": [...]}: every ".md" file directly inside `tasks` (named by
// the front-matter id, titled, described "{status} · {priority}"), then
// every one directly inside `docs` (named by its title, else its relative
// path; described "doc"), each in path order. One task id is listed once:
// by the file the index lists for it, or, while the index lists none, by
// the first file holding it. Hidden files (a name starting with ".", as the
// index skips them) are not listed; a file that cannot be read or parsed is
// left out and logged (warn, its path and error), so no single file fails
// the listing. Reads the files, and of the index only where it lists each
// id. A folder that cannot be listed (a missing `docs` included) fails the
// whole listing with that library error, and so does the index's.
McpResult<nlohmann::json> list_resources(const ops::context::OperationContext& ctx);

// {"contents":[{"mimeType":"text/markdown","text":body,"uri":uri}]} for an
// address of this project, read through `task.read` (id) or `doc.read`
// (path), which keep the address inside the project. The address checks, in
// order, each InvalidParams: the scheme ("URI must start with `vostrel://`:
// {}"), "missing kind segment", "missing id/path segment", the project id
// ("URI project id `{}` does not match the loaded project `{}`"), the kind
// ("unknown resource kind `{}` (expected `tasks` or `docs`)"). A failed
// operation is its library error; another result than a read is Internal
// "expected read result from {}". Nothing is percent-decoded.
McpResult<nlohmann::json> read_resource(const ops::context::OperationContext& ctx, std::string_view uri);

// {"resourceTemplates": [...]}: the task and the document address templates.
nlohmann::json list_resource_templates(const ops::context::OperationContext& ctx);

}  // namespace vostrel::mcp::resources
