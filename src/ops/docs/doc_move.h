// "doc.move": renames or relocates one document under the documents folder.
#pragma once

#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::docs {

struct DocMoveInput {
  std::string from_rel;
  std::string to_rel;
};
const json::BoundRecord<DocMoveInput>& bound_record(std::type_identity<DocMoveInput>);

struct DocMoveOutput {
  std::string from_rel;
  std::string to_rel;
  std::string path;  // the destination's absolute path text
};
const json::BoundRecord<DocMoveOutput>& bound_record(std::type_identity<DocMoveOutput>);

struct UndoDocMove {
  std::string from_path;  // where the document was
  std::string to_path;    // where it went
};
const json::BoundRecord<UndoDocMove>& bound_record(std::type_identity<UndoDocMove>);

// Moves a regular file (links followed) to a free destination where the
// listing shows a document (refuse_unlisted_document; a document elsewhere
// may be moved away from there), creating the destination's folders; the
// rename never replaces anything. The source's
// index rows are removed and the destination indexed, after the rename.
// Undo moves the document back the same way when it is still there.
class DocMoveOp final : public Operation {
 public:
  std::string_view name() const override { return "doc.move"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // A "delete" of the source and a "create" of the destination, without texts;
  // neither path is tested, but the destination is refused as execute
  // refuses an unlisted one.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::docs
