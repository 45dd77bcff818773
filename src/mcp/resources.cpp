#include "mcp/resources.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "fs/listed_names.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/store.h"
#include "logging/logging.h"
#include "ops/registry.h"
#include "ops/runner.h"
#include "ops/tasks/task_location.h"
#include "parser/task.h"
#include "unicode/unicode.h"
#include "uuid/uuid.h"

namespace vostrel::mcp::resources {

namespace {

constexpr std::string_view kScheme = "vostrel://";
constexpr std::string_view kMarkdown = "text/markdown";

// Used both to build addresses and to check incoming ones, so the two always agree.
std::string project_id(const ops::context::OperationContext& ctx) {
  return uuid::to_string(ctx.project.record.id);
}

// Every descriptor gets the Markdown mime type.
nlohmann::json descriptor(std::string uri, std::string name, std::string description) {
  return {{"uri", std::move(uri)},
          {"name", std::move(name)},
          {"description", std::move(description)},
          {"mimeType", kMarkdown}};
}

// Leaves a file out of the listing, saying why: one file that cannot be
// read never fails the listing of the others.
void leave_out(const VostrelError& error) {
  logging::warn("vostrel::mcp::resources", "file left out of the resource list",
                {{"path", error.path()}, {"error", error.message()}});
}

// The Markdown files directly inside the project folder `folder` that
// listings show (hidden ones left out, see fs::is_listed_markdown_name),
// each through the guard of that folder: a file leading out is left out. A
// missing folder has none (fs::list_kind_folder); one that cannot be listed
// is an error.
Result<std::vector<std::filesystem::path>> folder_files(const std::filesystem::path& root,
                                                        std::string_view folder) {
  // A failure to list the folder fails the caller; a single path that fails the guard is only left
  // out.
  auto files = fs::list_kind_folder(root, folder);
  if (!files) return fail(files.error());
  std::vector<std::filesystem::path> guarded;
  for (const auto& path : *files) {
    // The name filter runs before the guard, so hidden or non-Markdown files are skipped without a
    // log entry.
    if (!fs::is_listed_markdown_name(path.filename().native())) continue;
    auto inside = fs::paths::within_folder(root, folder, path);
    if (!inside) {
      leave_out(inside.error());
      continue;
    }
    // The path the guard returns is kept, not the listed one.
    guarded.push_back(std::move(*inside));
  }
  return guarded;
}

// One resource per task id: a file holding an id that the index lists at
// another file is left out, and so is a second file of an id the index
// lists nowhere (not indexed yet).
McpResult<void> list_tasks(const ops::context::OperationContext& ctx, const std::string& id,
                           nlohmann::json& out) {
  auto files = folder_files(ctx.project.root, "tasks");
  if (!files) return std::unexpected(error::McpError::library(std::move(files.error())));
  std::unordered_set<std::string> listed_ids;
  for (const auto& path : *files) {
    auto task = fs::read_task(path);
    if (!task) {
      leave_out(task.error());
      continue;
    }
    const auto& meta = task->metadata;
    // Two levels of result: the outer one is the index lookup's failure, and the inner one is
    // empty while the index lists no file for this id.
    auto indexed = ops::tasks::indexed_task_path(ctx, meta.id);
    // Unlike one unreadable file, a failing index lookup aborts the whole listing.
    if (!indexed) return std::unexpected(error::McpError::library(std::move(indexed.error())));
    // Example: the index lists id X at a.md, and both a.md and b.md hold X; b.md is skipped here.
    // Had the index no entry for X, a.md would be kept as the first one and b.md dropped by the
    // set below.
    if (*indexed && **indexed != fs::path_text(path)) continue;
    // insert reports false for an id already listed.
    if (!listed_ids.insert(meta.id.str()).second) continue;
    // The address uses the front-matter id, not the file name; the description is the status slug
    // and the priority text joined by " · ".
    out.push_back(
        descriptor(fmt::format("vostrel://{}/tasks/{}", id, meta.id.str()), meta.title,
                   fmt::format("{} · {}", meta.status.slug, parser::task::to_string(meta.priority))));
  }
  return {};
}

// The document's path below `docs`, as text with "/" between names.
std::string relative_doc_path(const std::filesystem::path& docs, const std::filesystem::path& path) {
  // Native strings are compared byte-wise. With docs "/p/docs" and path "/p/docs/plan.md" the
  // result is "plan.md"; a path that does not begin with the docs text is kept whole.
  std::string_view full = path.native();
  std::string_view base = docs.native();
  std::string_view rel = full;
  if (full.starts_with(base)) {
    rel.remove_prefix(base.size());
    if (rel.starts_with('/')) rel.remove_prefix(1);
  }
  // Bytes that are not UTF-8 are converted lossily; backslashes then become "/" so addresses use
  // one separator.
  std::string text = unicode::lossy_utf8(rel);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

McpResult<void> list_docs(const ops::context::OperationContext& ctx, const std::string& id,
                          nlohmann::json& out) {
  // The prefix stripped from each doc path is this root/docs text.
  const auto docs = ctx.project.root / "docs";
  auto files = folder_files(ctx.project.root, "docs");
  if (!files) return std::unexpected(error::McpError::library(std::move(files.error())));
  for (const auto& path : *files) {
    auto doc = fs::read_doc(path);
    if (!doc) {
      leave_out(doc.error());
      continue;
    }
    std::string rel = relative_doc_path(docs, path);
    // A doc without a title is named by its relative path.
    std::string name = doc->title.value_or(rel);
    out.push_back(descriptor(fmt::format("vostrel://{}/docs/{}", id, rel), std::move(name), "doc"));
  }
  return {};
}

}  // namespace

// Tasks come first, then docs, into one array; a failure in either discards everything gathered so
// far.
McpResult<nlohmann::json> list_resources(const ops::context::OperationContext& ctx) {
  const std::string id = project_id(ctx);
  nlohmann::json resources = nlohmann::json::array();
  if (auto tasks = list_tasks(ctx, id, resources); !tasks) return std::unexpected(tasks.error());
  if (auto docs = list_docs(ctx, id, resources); !docs) return std::unexpected(docs.error());
  return nlohmann::json{{"resources", std::move(resources)}};
}

McpResult<nlohmann::json> read_resource(const ops::context::OperationContext& ctx, std::string_view uri) {
  if (!uri.starts_with(kScheme)) {
    return std::unexpected(
        error::McpError::invalid_params(fmt::format("URI must start with `vostrel://`: {}", uri)));
  }
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t first = rest.find('/');
  if (first == std::string_view::npos) {
    return std::unexpected(error::McpError::invalid_params("missing kind segment"));
  }
  const std::string_view given_project = rest.substr(0, first);
  rest = rest.substr(first + 1);
  const std::size_t second = rest.find('/');
  if (second == std::string_view::npos) {
    return std::unexpected(error::McpError::invalid_params("missing id/path segment"));
  }
  const std::string_view kind = rest.substr(0, second);
  const std::string_view target = rest.substr(second + 1);
  const std::string loaded = project_id(ctx);
  // The project check comes before the kind check, which fixes which error an address with both
  // wrong gets.
  if (given_project != loaded) {
    return std::unexpected(error::McpError::invalid_params(
        fmt::format("URI project id `{}` does not match the loaded project `{}`", given_project, loaded)));
  }
  std::string_view op_name;
  nlohmann::json input;
  if (kind == "tasks") {
    op_name = "task.read";
    input = {{"id", target}};
  } else if (kind == "docs") {
    op_name = "doc.read";
    input = {{"path", target}};
  } else {
    return std::unexpected(error::McpError::invalid_params(
        fmt::format("unknown resource kind `{}` (expected `tasks` or `docs`)", kind)));
  }
  // Each read builds a fresh default registry and passes empty options.
  auto registry = ops::registry::default_registry();
  auto result = ops::runner::execute_op(ctx, registry, op_name, std::move(input), {});
  if (!result) return std::unexpected(error::McpError::library(std::move(result.error())));
  // The operation's result is a variant; only a ReadResult is accepted.
  auto* read = std::get_if<ops::runner::ReadResult>(&*result);
  if (read == nullptr) {
    return std::unexpected(error::McpError::internal(fmt::format("expected read result from {}", op_name)));
  }
  auto body = read->output.find("body");
  // A missing or non-text body yields empty text, not an error.
  std::string text = read->output.is_object() && body != read->output.end() && body->is_string()
                         ? body->get<std::string>()
                         : std::string();
  // The address is echoed exactly as the client gave it.
  return nlohmann::json{
      {"contents",
       nlohmann::json::array({{{"uri", uri}, {"mimeType", kMarkdown}, {"text", std::move(text)}}})}};
}

// Here "{{id}}" and "{{path}}" pass through fmt as literal "{id}" and "{path}" template variables.
nlohmann::json list_resource_templates(const ops::context::OperationContext& ctx) {
  const std::string id = project_id(ctx);
  return {{"resourceTemplates",
           nlohmann::json::array({{{"uriTemplate", fmt::format("vostrel://{}/tasks/{{id}}", id)},
                                   {"name", "Task"},
                                   {"description", "A single Vostrel task by UUID."},
                                   {"mimeType", kMarkdown}},
                                  {{"uriTemplate", fmt::format("vostrel://{}/docs/{{path}}", id)},
                                   {"name", "Doc"},
                                   {"description", "A project-relative doc path under `<root>/docs/`."},
                                   {"mimeType", kMarkdown}}})}};
}

}  // namespace vostrel::mcp::resources
