// "doc.duplicate": copies one document byte for byte, by default to the
// first free " copy" name beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::docs {

struct DocDuplicateInput {
  std::string rel_path;
  std::optional<std::string> to_rel;
};
const json::BoundRecord<DocDuplicateInput>& bound_record(std::type_identity<DocDuplicateInput>);

struct DocDuplicateOutput {
  std::string rel_path;  // the source, as given
  std::string to_rel;    // the copy, given or derived
  std::string path;      // the copy's absolute path text
};
const json::BoundRecord<DocDuplicateOutput>& bound_record(std::type_identity<DocDuplicateOutput>);

struct UndoDocDuplicate {
  std::string copy_path;
};
const json::BoundRecord<UndoDocDuplicate>& bound_record(std::type_identity<UndoDocDuplicate>);

// The docs-relative text of the first free copy name of `source`: in the
// source's folder (its text as written), the source's stem (without its last
// extension; "untitled" when the text has no final name) followed by " copy",
// then " copy 2" ... " copy 999", and ".md". Each candidate goes through the
// path guard (its error is returned at once) and is free when nothing exists
// there. Errors: INTERNAL "could not derive non-colliding copy name" when all
// 999 are taken.
Result<std::string> derive_copy_rel(const std::filesystem::path& root, const std::string& source);

// Copies a regular file (links followed) to a free path, creating the missing
// folders; `to_rel` is used as given (no extension added), and the copy's
// path, given or derived, is refused where the listing would show no
// document (refuse_unlisted_document, naming that text). Undo unlinks the
// copy when it is still there and clears its index rows.
class DocDuplicateOp final : public Operation {
 public:
  std::string_view name() const override { return "doc.duplicate"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "create" change at the copy's path, without text, refused as execute
  // refuses an unlisted one; the source is not looked at.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::docs
