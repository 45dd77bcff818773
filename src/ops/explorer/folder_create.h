// "folder.create": creates a folder (with its missing parents) under the
// documents folder.
#pragma once

#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::explorer {

struct FolderCreateInput {
  std::string rel_path;
};
const json::BoundRecord<FolderCreateInput>& bound_record(std::type_identity<FolderCreateInput>);

struct FolderCreateOutput {
  std::string rel_path;  // as given
};
const json::BoundRecord<FolderCreateOutput>& bound_record(std::type_identity<FolderCreateOutput>);

struct UndoFolderCreate {
  std::string dir_path;
};
const json::BoundRecord<UndoFolderCreate>& bound_record(std::type_identity<UndoFolderCreate>);

// A path with a dot-named part is refused (docs::refuse_unlisted_folder);
// an existing folder is no error; a file in the way is the FS error naming
// the folder. The index is not touched. Undo removes the folder only when it
// is empty, and never the documents folder itself.
class FolderCreateOp final : public Operation {
 public:
  std::string_view name() const override { return "folder.create"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "create" change at the folder's path, also for an existing folder;
  // a hidden one is refused as execute refuses it.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::explorer
