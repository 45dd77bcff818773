// "folder.move": renames or moves a folder under the documents folder with
// everything in it, re-keying its documents' index rows.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::explorer {

struct FolderMoveInput {
  std::string from_rel;
  std::string to_rel;
};
const json::BoundRecord<FolderMoveInput>& bound_record(std::type_identity<FolderMoveInput>);

struct FolderMoveOutput {
  std::string from_rel;
  std::string to_rel;
  std::size_t moved_count = 0;  // documents under the destination after the move
};
const json::BoundRecord<FolderMoveOutput>& bound_record(std::type_identity<FolderMoveOutput>);

struct UndoFolderMove {
  std::string from_abs;
  std::string to_abs;
};
const json::BoundRecord<UndoFolderMove>& bound_record(std::type_identity<UndoFolderMove>);

// The source must itself be a folder (not a file, not a link); a
// destination with a dot-named part is refused (docs::refuse_unlisted_folder),
// and one that is the source itself or lies inside it, before anything is
// made (INTERNAL "cannot move a folder into itself: {from_rel}
// -> {to_rel}"); nothing may stand at the destination, whose missing
// parents are created. The rename never replaces anything; the documents'
// rows are re-keyed only after it succeeded. Undo moves the folder back the
// same way when it is still there.
class FolderMoveOp final : public Operation {
 public:
  std::string_view name() const override { return "folder.move"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "update" change at the source with the two relative texts as before
  // and after. The source is resolved, and refused as execute refuses it
  // when it is there but not a folder or when the destination resolves to it
  // or inside it; a destination that resolves to a hidden place is refused
  // as execute refuses it; a missing source, or a destination otherwise (one
  // that does not resolve included), is not tested.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::explorer
