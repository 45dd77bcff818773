// "template.instantiate_task" and "template.instantiate_doc": a new task or
// document from a template. Both preview as no change and undo by removing
// the file they wrote.
#pragma once

#include <string_view>

#include "ops/operation.h"

namespace vostrel::ops::templates_ops {

class TemplateInstantiateTaskOp final : public Operation {
 public:
  std::string_view name() const override { return "template.instantiate_task"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Reads the task template, raises and saves the task counter (past any id
  // in use, tasks::allocate_task_id), renders the whole text with
  // render_task (so a title or variable that forms a whole front-matter
  // value reads back as exactly that value and adds no key), parses it as a
  // task file under the name "<template>", gives it the new id and writes
  // it. A render past the file bound stops there with the FS error "file
  // too large" naming the task's file (fs::atomic::file_too_large). The
  // counter stays raised when a later step fails. Output {id, path}.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  Result<preview::OperationPreview> preview(const context::OperationContext&, nlohmann::json) const override {
    return empty_preview();
  }
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

class TemplateInstantiateDocOp final : public Operation {
 public:
  std::string_view name() const override { return "template.instantiate_doc"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Reads the document template, renders it with `id` the id the next task
  // would take (tasks::peek_task_id; the counter is not raised), and writes
  // it unparsed to docs/<rel_path>, creating missing folders. A path where
  // the listing would show no document is refused as "doc.create" refuses
  // it (docs::refuse_unlisted_document). An existing
  // document there is refused with INTERNAL "document already exists:
  // {path}" before anything is written. The render comes after these
  // checks and before any folder is made: past the file bound it stops with
  // the FS error "file too large" naming the document's file. Output {path,
  // rel_path}.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  Result<preview::OperationPreview> preview(const context::OperationContext&, nlohmann::json) const override {
    return empty_preview();
  }
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::templates_ops
