/*
 * Creates a new document under the project's docs folder and supports previewing and undoing it.
 * execute decodes the input, resolves and checks the path, and refuses a file that already exists.
 * It then creates the parent folders, writes the text, indexes the file and stores an undo record.
 * Last, it records one "doc.create" audit entry, and undo later reads that entry's undo data back
 * to remove the file. preview runs the same path checks but writes nothing. The three bound
 * records give the JSON shapes used by the schemas, decoding and encoding.
 */
#include "ops/docs/doc_create.h"

#include "fs/path_text.h"
#include "fs/paths.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/docs/doc_files.h"
#include "ops/new_document.h"
#include "ops/params_hash.h"

namespace vostrel::ops::docs {

namespace {

using json::Default;
using json::Kind;

}  // namespace

// Default(nullptr) lets title and body be left out; new_document_text then falls back to a
// heading.
const json::BoundRecord<DocCreateInput>& bound_record(std::type_identity<DocCreateInput>) {
  static const auto r =
      json::BoundRecord<DocCreateInput>("DocCreateInput")
          .field("rel_path", &DocCreateInput::rel_path, Kind::string(),
                 "Project-relative path under `<root>/docs/`, e.g. `notes/intro.md`.")
          .field("title", &DocCreateInput::title, Kind::optional(Kind::string()), Default(nullptr))
          .field("body", &DocCreateInput::body, Kind::optional(Kind::string()), Default(nullptr));
  return r;
}

const json::BoundRecord<DocCreateOutput>& bound_record(std::type_identity<DocCreateOutput>) {
  static const auto r = json::BoundRecord<DocCreateOutput>("DocCreateOutput")
                            .field("path", &DocCreateOutput::path, Kind::string())
                            .field("rel_path", &DocCreateOutput::rel_path, Kind::string());
  return r;
}

const json::BoundRecord<UndoDocCreate>& bound_record(std::type_identity<UndoDocCreate>) {
  static const auto r =
      json::BoundRecord<UndoDocCreate>("UndoDocCreate").field("path", &UndoDocCreate::path, Kind::string());
  return r;
}

// A body that is set and not empty is used as is. Otherwise the text is a heading: title "Plan"
// gives "# Plan\n\n", and with no title it gives "# Untitled\n\n". An empty body counts as no
// body.
std::string new_document_text(const DocCreateInput& input) {
  if (input.body && !input.body->empty()) return *input.body;
  return "# " + input.title.value_or("Untitled") + "\n\n";
}

nlohmann::json DocCreateOp::input_schema() const {
  return json::schema_document(json::record_of<DocCreateInput>());
}

nlohmann::json DocCreateOp::output_schema() const {
  return json::schema_document(json::record_of<DocCreateOutput>());
}

Result<nlohmann::json> DocCreateOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                            AuditWriter& audit) const {
  auto in = json::decode_input<DocCreateInput>(input);
  if (!in) return fail(in.error());
  auto path = fs::paths::doc_file_path(ctx.project.root, in->rel_path);
  if (!path) return fail(path.error());
  if (auto refused = refuse_unlisted_document(ctx.project.root, *path, in->rel_path); !refused) {
    return fail(refused.error());
  }
  // This check runs before any folder is created, so an existing doc leaves the tree untouched.
  if (path_exists(*path)) return fail(VostrelError::internal("doc already exists: " + in->rel_path));
  // The folders must exist before the file can be written into them.
  if (auto created = create_parent_folders(ctx.project.root, *path); !created) return fail(created.error());
  if (auto written = write_new_document(*path, new_document_text(*in), "doc already exists: " + in->rel_path);
      !written) {
    return fail(written.error());
  }
  // The file is indexed only after it is written. A failure here returns the error with the file
  // already in place.
  if (auto indexed = index_document(ctx, *path); !indexed) return fail(indexed.error());

  // The same path text goes into the undo record, the audit entry's changed files and the output.
  const std::string text = fs::path_text(*path);
  // The undo record is written before the audit entry is made, because the entry carries the
  // record's result as its undo data.
  auto undo = write_undo_record(UndoDocCreate{text});
  if (!undo) return fail(undo.error());
  auto entry =
      audit::AuditEntry::make("doc.create", ctx.actor, audit::params_hash(input), {text}, std::move(*undo));
  // The output is built only once the entry is recorded; a refused entry fails the whole
  // operation.
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return json::encode(DocCreateOutput{text, in->rel_path});
}

// Applies the same path checks as execute but does not check whether the file exists. A preview
// can therefore succeed for a doc that execute would refuse.
Result<preview::OperationPreview> DocCreateOp::preview(const context::OperationContext& ctx,
                                                       nlohmann::json input) const {
  auto in = json::decode_input<DocCreateInput>(input);
  if (!in) return fail(in.error());
  auto path = fs::paths::doc_file_path(ctx.project.root, in->rel_path);
  if (!path) return fail(path.error());
  if (auto refused = refuse_unlisted_document(ctx.project.root, *path, in->rel_path); !refused) {
    return fail(refused.error());
  }
  preview::PreviewChange change;
  change.path = fs::path_text(*path);
  change.kind = preview::PreviewKind::Create;
  change.after = new_document_text(*in);
  return preview::OperationPreview{{std::move(change)}};
}

// Reads the created file's path from the undo data and removes that document.
Status DocCreateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoDocCreate>(undo_data);
  if (!record) return fail(record.error());
  return remove_created_document(ctx, record->path);
}

}  // namespace vostrel::ops::docs
