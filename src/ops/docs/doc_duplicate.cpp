/*
 * Copies one document to a new path inside the documents folder. execute checks that the source is
 * a regular file and takes the destination from to_rel, or derives the first free " copy" name
 * with derive_copy_rel. It refuses an unlisted or existing destination, creates the missing
 * folders, copies the bytes read up to the Markdown bound and indexes the copy. The undo record
 * holds only the copy's path, and undo passes it to remove_created_document. Preview repeats the
 * destination steps but skips both existence checks and never looks at the source.
 */
#include "ops/docs/doc_duplicate.h"

#include <fmt/format.h>

#include "fs/path_parts.h"
#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/regular_file.h"
#include "fs/read.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/docs/doc_files.h"
#include "ops/new_document.h"
#include "ops/params_hash.h"

namespace vostrel::ops::docs {

namespace {

namespace stdfs = std::filesystem;
using json::Default;
using json::Kind;

// Upper end of the search in derive_copy_rel: 1 gives " copy" and 2 to 999 give " copy N", so at
// most 999 paths are tried.
constexpr int kMaxCopyNumber = 999;

// The name without its last extension; a name whose only dot leads keeps it.
std::string stem_of(const std::string& name) {
  // Examples: "a.tar.md" gives "a.tar"; ".hidden" stays whole because its only dot is at 0;
  // "readme" has no dot and stays as it is.
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A given to_rel is returned unchanged with no ".md" added; only when it is absent does the
// derivation stat candidate paths.
Result<std::string> copy_rel(const stdfs::path& root, const DocDuplicateInput& in) {
  if (in.to_rel) return *in.to_rel;
  return derive_copy_rel(root, in.rel_path);
}

}  // namespace

// to_rel defaults to null, so an input without it decodes to an empty optional and the copy name
// is derived.
const json::BoundRecord<DocDuplicateInput>& bound_record(std::type_identity<DocDuplicateInput>) {
  static const auto r =
      json::BoundRecord<DocDuplicateInput>("DocDuplicateInput")
          .field("rel_path", &DocDuplicateInput::rel_path, Kind::string())
          .field("to_rel", &DocDuplicateInput::to_rel, Kind::optional(Kind::string()), Default(nullptr));
  return r;
}

const json::BoundRecord<DocDuplicateOutput>& bound_record(std::type_identity<DocDuplicateOutput>) {
  static const auto r = json::BoundRecord<DocDuplicateOutput>("DocDuplicateOutput")
                            .field("rel_path", &DocDuplicateOutput::rel_path, Kind::string())
                            .field("to_rel", &DocDuplicateOutput::to_rel, Kind::string())
                            .field("path", &DocDuplicateOutput::path, Kind::string());
  return r;
}

const json::BoundRecord<UndoDocDuplicate>& bound_record(std::type_identity<UndoDocDuplicate>) {
  static const auto r = json::BoundRecord<UndoDocDuplicate>("UndoDocDuplicate")
                            .field("copy_path", &UndoDocDuplicate::copy_path, Kind::string());
  return r;
}

// Example: for "notes/intro.md" the prefix is "notes" and the stem "intro", so the tries run
// "notes/intro copy.md", "notes/intro copy 2.md" and on. When split_path gives nothing, the result
// is "untitled copy.md" at the top of the docs folder.
Result<std::string> derive_copy_rel(const stdfs::path& root, const std::string& source) {
  std::string stem = "untitled";
  std::string prefix;
  if (auto parts = fs::split_path(stdfs::path(source))) {
    if (parts->name) stem = stem_of(parts->name->native());
    // The parent's text as written, so a ".." in the source stays in each candidate and the path
    // guard judges it.
    prefix = parts->parent.native();
  }
  for (int number = 1; number <= kMaxCopyNumber; ++number) {
    const std::string suffix = number == 1 ? " copy" : fmt::format(" copy {}", number);
    const std::string candidate = prefix.empty() ? fmt::format("{}{}.md", stem, suffix)
                                                 : fmt::format("{}/{}{}.md", prefix, stem, suffix);
    auto path = resolve_docs_path(root, candidate);
    if (!path) return fail(path.error());
    // The first candidate where stat finds nothing is returned; higher numbers are not tried.
    if (!path_exists(*path)) return candidate;
  }
  return fail(VostrelError::internal("could not derive non-colliding copy name"));
}

nlohmann::json DocDuplicateOp::input_schema() const {
  return json::schema_document(json::record_of<DocDuplicateInput>());
}

nlohmann::json DocDuplicateOp::output_schema() const {
  return json::schema_document(json::record_of<DocDuplicateOutput>());
}

Result<nlohmann::json> DocDuplicateOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                               AuditWriter& audit) const {
  auto in = json::decode_input<DocDuplicateInput>(input);
  if (!in) return fail(in.error());
  const stdfs::path& root = ctx.project.root;
  auto source = fs::paths::doc_file_path(root, in->rel_path);
  if (!source) return fail(source.error());
  // Existence is tested before kind, so a missing source reports "source doc not found" rather
  // than "not a regular file".
  if (!path_exists(*source)) {
    return fail(
        VostrelError::fs_custom(*source, std::errc::no_such_file_or_directory, "source doc not found"));
  }
  if (!is_file(*source)) return fail(fs::not_a_regular_file(*source));
  auto to_rel = copy_rel(root, *in);
  if (!to_rel) return fail(to_rel.error());
  auto copy = fs::paths::doc_file_path(root, *to_rel);
  if (!copy) return fail(copy.error());
  // The listing check comes before the existence check, so an unlisted destination is refused even
  // when something already stands there.
  if (auto refused = refuse_unlisted_document(root, *copy, *to_rel); !refused) return fail(refused.error());
  if (path_exists(*copy)) {
    return fail(VostrelError::internal("copy destination already exists: " + *to_rel));
  }
  if (auto created = create_parent_folders(root, *copy); !created) return fail(created.error());
  // Raw bytes rather than text, so the copy needs no UTF-8 check; a source over the Markdown bound
  // fails here, after the folders were made.
  auto bytes = fs::read::read_file(*source, fs::read::kMarkdownLimit);
  if (!bytes) return fail(bytes.error());
  // The same "already exists" text as the check above is passed to write_new_document.
  if (auto written = write_new_document(*copy, *bytes, "copy destination already exists: " + *to_rel);
      !written) {
    return fail(written.error());
  }
  // index_document adds rows only when a rebuild would list the copy; otherwise it clears any rows
  // at that path.
  if (auto indexed = index_document(ctx, *copy); !indexed) return fail(indexed.error());

  const std::string copy_text = fs::path_text(*copy);
  // Only the copy's path is recorded; the source takes no part in undo.
  auto undo = write_undo_record(UndoDocDuplicate{copy_text});
  if (!undo) return fail(undo.error());
  auto entry = audit::AuditEntry::make("doc.duplicate", ctx.actor, audit::params_hash(input), {copy_text},
                                       std::move(*undo));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  // Echoes rel_path, gives to_rel as given or derived, and the copy's absolute path text.
  return json::encode(DocDuplicateOutput{in->rel_path, *to_rel, copy_text});
}

Result<preview::OperationPreview> DocDuplicateOp::preview(const context::OperationContext& ctx,
                                                          nlohmann::json input) const {
  auto in = json::decode_input<DocDuplicateInput>(input);
  if (!in) return fail(in.error());
  // A derived name is computed again here, so it matches what execute would pick only if nothing
  // appears in between.
  auto to_rel = copy_rel(ctx.project.root, *in);
  if (!to_rel) return fail(to_rel.error());
  auto copy = fs::paths::doc_file_path(ctx.project.root, *to_rel);
  if (!copy) return fail(copy.error());
  if (auto refused = refuse_unlisted_document(ctx.project.root, *copy, *to_rel); !refused) {
    return fail(refused.error());
  }
  preview::PreviewChange change;
  change.path = fs::path_text(*copy);
  change.kind = preview::PreviewKind::Create;
  return preview::OperationPreview{{std::move(change)}};
}

Status DocDuplicateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoDocDuplicate>(undo_data);
  if (!record) return fail(record.error());
  // Unlinks the copy if it is present and clears its index rows; the path text is confined to the
  // docs folder first.
  return remove_created_document(ctx, record->copy_path);
}

}  // namespace vostrel::ops::docs
