// "folder.delete": deletes a folder under the documents folder with
// everything in it, keeping its documents' bytes in the undo record.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::explorer {

struct FolderDeleteInput {
  std::string rel_path;
};
const json::BoundRecord<FolderDeleteInput>& bound_record(std::type_identity<FolderDeleteInput>);

struct FolderDeleteOutput {
  std::string rel_path;           // as given
  std::size_t deleted_count = 0;  // documents captured before the deletion
};
const json::BoundRecord<FolderDeleteOutput>& bound_record(std::type_identity<FolderDeleteOutput>);

// One document of the deleted folder: its absolute path text and its bytes
// (written as an array of numbers 0..255).
struct CapturedDoc {
  std::string abs_path;
  std::vector<std::uint8_t> bytes;
};
const json::BoundRecord<CapturedDoc>& bound_record(std::type_identity<CapturedDoc>);

struct UndoFolderDelete {
  std::string abs_dir;
  std::vector<CapturedDoc> docs;  // in listing order
};
const json::BoundRecord<UndoFolderDelete>& bound_record(std::type_identity<UndoFolderDelete>);

// Refuses the documents folder itself (INTERNAL "cannot delete the docs
// folder") and anything that is not itself a folder. Every document is read
// and the undo record built and checked against the audit log's size limit
// before anything changes; a folder within that cannot be listed, whose
// documents the record could not keep, is refused with the FS error naming
// it (docs::documents_under), nothing changed. Then the folder is renamed aside, never replacing,
// to "<root>/.vostrel/trash/<16 hex digits>" (a folder that cannot be moved
// there, on another file system say, is refused with the FS error naming it
// and nothing changed; so is one whose `.vostrel` or trash is a link or
// anything but a folder, with the FS error "not a folder" naming that one;
// either is created when missing), and the documents' rows are removed (a failure puts
// the folder back). The aside folder is removed only after the runner has
// stored the audit entry (a failing removal is then the call's error, what is
// left staying in the trash); until then, and for good when that never
// happens, it waits whole in the trash, which nothing empties by itself. So a
// crash at any point leaves each document in place, in the trash or in a
// stored undo record. Files that are not documents are not kept by the undo
// record.
class FolderDeleteOp final : public Operation {
 public:
  std::string_view name() const override { return "folder.delete"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "delete" change per document, without texts; a missing folder gives
  // none. Refuses what execute refuses, but for a missing folder, a folder
  // within that cannot be listed included.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Recreates the folder and writes every captured document back (replacing
  // what stands there) and indexes it. Every recorded path must lie inside
  // the documents folder and each document inside the recorded folder,
  // checked before anything is written.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::explorer
