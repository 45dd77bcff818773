// "doc.create": writes a new document under the documents folder.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "json/bound_record.h"
#include "ops/operation.h"

namespace vostrel::ops::docs {

struct DocCreateInput {
  std::string rel_path;  // relative to the documents folder
  std::optional<std::string> title;
  std::optional<std::string> body;
};
const json::BoundRecord<DocCreateInput>& bound_record(std::type_identity<DocCreateInput>);

struct DocCreateOutput {
  std::string path;      // the new document's absolute path text
  std::string rel_path;  // as given
};
const json::BoundRecord<DocCreateOutput>& bound_record(std::type_identity<DocCreateOutput>);

struct UndoDocCreate {
  std::string path;
};
const json::BoundRecord<UndoDocCreate>& bound_record(std::type_identity<UndoDocCreate>);

// The text a new document gets: `body` when given and not empty, else the
// heading "# {title}" ("Untitled" without a title) and an empty line.
std::string new_document_text(const DocCreateInput& input);

// Refuses a path where the listing would show no document
// (refuse_unlisted_document) and an existing document ("doc already exists:
// {rel_path}"), in that order; creates
// the missing folders on the way; writes no front matter. Undo unlinks the
// file when it is still there and clears its index rows.
class DocCreateOp final : public Operation {
 public:
  std::string_view name() const override { return "doc.create"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override;
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "create" change with the text execute would write; no existence
  // test, but the path is refused as execute refuses it.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::docs
