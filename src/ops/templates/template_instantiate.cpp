/*
 * Creates a task or a document from a template. The task operation reads the template, allocates a
 * task id, renders the text, forces the allocated id into the parsed front matter, writes the
 * file, indexes it, and audits the creation. The document operation peeks the next task id for its
 * id variable, checks the target path and refuses anything already there, renders before making
 * folders, writes, indexes and audits. In both, the audit record is written last and carries only
 * the created path, which undo uses.
 */
#include "ops/templates/template_instantiate.h"

#include <string>

#include "fs/atomic.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/something_at.h"
#include "fs/store.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/docs/doc_files.h"
#include "ops/new_document.h"
#include "ops/params_hash.h"
#include "ops/tasks/new_task_id.h"
#include "ops/tasks/task_create.h"
#include "ops/templates/template_inputs.h"
#include "ops/undo_records.h"
#include "parser/reader.h"
#include "templates/fs.h"
#include "templates/render.h"

namespace vostrel::ops::templates_ops {

namespace {

using templates::types::TemplateKind;

// Shared audit step. The undo data holds only the created path, so undo removes that file.
Status record_creation(const context::OperationContext& ctx, std::string_view op_name,
                       const nlohmann::json& input, const std::string& path_text, AuditWriter& audit) {
  auto entry = audit::AuditEntry::make(std::string(op_name), ctx.actor, audit::params_hash(input),
                                       {path_text}, write_undo(UndoCreate{path_text}));
  return audit.record(std::move(entry));
}

}  // namespace

nlohmann::json TemplateInstantiateTaskOp::input_schema() const {
  return json::schema_document(json::record_of<TemplateInstantiateTaskInput>());
}

Result<nlohmann::json> TemplateInstantiateTaskOp::execute(const context::OperationContext& ctx,
                                                          nlohmann::json input, AuditWriter& audit) const {
  auto in = json::decode_input<TemplateInstantiateTaskInput>(input);
  if (!in) return fail(in.error());
  const auto& root = ctx.project.root;
  // The template is read before an id is allocated, so a missing template uses up no id.
  auto tmpl = templates::fs::read_template(root, TemplateKind::Task, in->template_id);
  if (!tmpl) return fail(tmpl.error());

  auto allocation = tasks::allocate_task_id(ctx);
  if (!allocation) return fail(allocation.error());
  const auto& id = allocation->id;
  const auto vars = built_in_vars(in->title, id.str(), in->vars);
  // Any render failure is reported as the target file being too large, for the path the task would
  // have. If that path itself cannot be formed, its own error is returned instead.
  auto text = templates::render::render_task(tmpl->text, vars);
  if (!text) {
    auto path = fs::paths::task_path(root, id);
    return fail(path ? fs::atomic::file_too_large(*path) : path.error());
  }
  // No file exists yet, so "<template>" stands in as the source name for parse errors.
  auto task = parser::parse_str(*text, "<template>");
  if (!task) return fail(task.error());
  // The allocated id replaces whatever id the template's front matter held.
  task->metadata.id = id;

  // The file is written at the location derived from the id, not at any path the template names.
  auto written = fs::write_task(root, *task);
  if (!written) return fail(written.error());
  if (auto indexed = ctx.indexer.upsert_task_path(ctx.project, *written); !indexed) {
    return fail(indexed.error());
  }
  const std::string path_text = fs::path_text(*written);
  // The audit record is the last step, after the file is written and indexed.
  if (auto recorded = record_creation(ctx, name(), input, path_text, audit); !recorded) {
    return fail(recorded.error());
  }
  return nlohmann::json{{"id", id.str()}, {"path", path_text}};
}

Status TemplateInstantiateTaskOp::undo(const context::OperationContext& ctx,
                                       std::string_view undo_data) const {
  // Undo removes the created file, confined to the tasks folder.
  return tasks::undo_created_file(ctx.project.root, UndoFolder::Tasks, undo_data);
}

nlohmann::json TemplateInstantiateDocOp::input_schema() const {
  return json::schema_document(json::record_of<TemplateInstantiateDocInput>());
}

Result<nlohmann::json> TemplateInstantiateDocOp::execute(const context::OperationContext& ctx,
                                                         nlohmann::json input, AuditWriter& audit) const {
  auto in = json::decode_input<TemplateInstantiateDocInput>(input);
  if (!in) return fail(in.error());
  const auto& root = ctx.project.root;
  auto tmpl = templates::fs::read_template(root, TemplateKind::Doc, in->template_id);
  if (!tmpl) return fail(tmpl.error());

  // The id is only peeked to fill the id variable; no task is written under it here.
  auto next = tasks::peek_task_id(ctx);
  if (!next) return fail(next.error());

  auto path = fs::paths::doc_file_path(root, in->rel_path);
  if (!path) return fail(path.error());
  // This check runs before anything is looked for on disk at the path.
  if (auto refused = docs::refuse_unlisted_document(root, *path, in->rel_path); !refused) {
    return fail(refused.error());
  }
  // Creating never replaces: a link or anything else already there counts.
  if (fs::something_at(*path)) {
    return fail(VostrelError::internal("document already exists: " + fs::path_text(*path)));
  }
  // Rendered before any folder is made, so a render past the bound leaves
  // nothing behind.
  const auto text = templates::render::render(tmpl->text, built_in_vars(in->title, next->id.str(), in->vars));
  // Render failure is reported as file_too_large for the target path, the same as in the task
  // path.
  if (!text) return fail(fs::atomic::file_too_large(*path));
  // Folders are made only after a successful render.
  if (auto made = docs::create_parent_folders(root, *path); !made) return fail(made.error());
  // The same "already exists" message is passed as in the check above, so both ways of finding a
  // file there report alike.
  if (auto written = write_new_document(*path, *text, "document already exists: " + fs::path_text(*path));
      !written) {
    return fail(written.error());
  }
  // The document is indexed by its full path after it is written.
  if (auto indexed = ctx.indexer.upsert_doc_path(ctx.project, *path); !indexed) {
    return fail(indexed.error());
  }
  const std::string path_text = fs::path_text(*path);
  if (auto recorded = record_creation(ctx, name(), input, path_text, audit); !recorded) {
    return fail(recorded.error());
  }
  // The output echoes the caller's rel_path next to the resolved path.
  return nlohmann::json{{"path", path_text}, {"rel_path", in->rel_path}};
}

Status TemplateInstantiateDocOp::undo(const context::OperationContext& ctx,
                                      std::string_view undo_data) const {
  // The same undo as for tasks, but confined to the docs folder.
  return tasks::undo_created_file(ctx.project.root, UndoFolder::Docs, undo_data);
}

}  // namespace vostrel::ops::templates_ops
