/*
 * Replaces a document's body: plan decodes the input, guards the path under the documents folder,
 * reads the text within the Markdown limit and splices the new body after the unchanged front
 * matter. execute writes that text atomically, re-indexes the file and records an audit entry
 * whose undo record keeps the old text, while preview returns the same before and after texts
 * without writing. undo reads that record, confines its path to the docs folder again and writes
 * the old text back.
 */
#include "ops/docs/doc_update.h"

#include <filesystem>
#include <string>

#include "fs/atomic.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/read.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/docs/doc_inputs.h"
#include "ops/docs/splice.h"
#include "ops/params_hash.h"
#include "ops/undo_guard.h"
#include "ops/undo_records.h"
#include "parser/line_ending.h"

namespace vostrel::ops::docs {

namespace {

// The product of plan: the decoded input, the guarded path, the file's text as read and the text
// to write; before also becomes the undo record's content.
struct Planned {
  DocUpdateInput input;
  std::filesystem::path path;
  std::string before;
  std::string after;
};

// The steps execute and preview share: decode, resolve, read, splice.
Result<Planned> plan(const context::OperationContext& ctx, const nlohmann::json& input) {
  auto in = json::decode_input<DocUpdateInput>(input);
  if (!in) return fail(in.error());
  auto path = fs::paths::doc_file_path(ctx.project.root, in->path);
  if (!path) return fail(path.error());
  // The read fails before anything is written, so a file refused here leaves the disk and the
  // index unchanged.
  auto before = fs::read::read_text_file(*path, fs::read::kMarkdownLimit);
  if (!before) return fail(before.error());
  // The new body takes the file's line ends, so the file never mixes them.
  std::string after =
      parser::with_line_ending(splice_doc_body(*before, in->body), parser::line_ending_of(*before));
  return Planned{std::move(*in), std::move(*path), std::move(*before), std::move(after)};
}

}  // namespace

nlohmann::json DocUpdateOp::input_schema() const {
  return json::schema_document(json::record_of<DocUpdateInput>());
}

Result<nlohmann::json> DocUpdateOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                            AuditWriter& audit) const {
  auto planned = plan(ctx, input);
  if (!planned) return fail(planned.error());
  // The order is write, then index, then audit; if a later step fails, the error is returned with
  // the new text already on disk and no audit entry recorded.
  if (auto written = fs::atomic::atomic_write(planned->path, planned->after); !written) {
    return fail(written.error());
  }
  if (auto indexed = ctx.indexer.upsert_doc_path(ctx.project, planned->path); !indexed) {
    return fail(indexed.error());
  }
  const std::string path_text = fs::path_text(planned->path);
  // The params hash is taken from the raw input JSON, and the entry names the one changed file by
  // its absolute text.
  auto entry = audit::AuditEntry::make("doc.update", ctx.actor, audit::params_hash(input), {path_text},
                                       write_undo(UndoUpdate{path_text, std::move(planned->before)}));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return nlohmann::json{{"path", path_text}, {"rel_path", planned->input.path}};
}

Result<preview::OperationPreview> DocUpdateOp::preview(const context::OperationContext& ctx,
                                                       nlohmann::json input) const {
  auto planned = plan(ctx, input);
  if (!planned) return fail(planned.error());
  preview::PreviewChange change;
  change.path = fs::path_text(planned->path);
  change.kind = preview::PreviewKind::Update;
  change.before = std::move(planned->before);
  change.after = std::move(planned->after);
  return preview::OperationPreview{{std::move(change)}};
}

Status DocUpdateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoUpdate>(undo_data);
  if (!record) return fail(record.error());
  // The recorded path is guarded again so undo writes only inside the docs folder; the index is
  // not touched here.
  auto path = guard_undo_path(ctx.project.root, UndoFolder::Docs, record->path);
  if (!path) return fail(path.error());
  return fs::atomic::atomic_write(*path, record->before);
}

}  // namespace vostrel::ops::docs
