// The interface of every named operation, and the bodies most of them share.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "ops/audit_writer.h"
#include "ops/preview.h"
#include "ops/side_effect_class.h"

namespace vostrel::ops::context {
struct OperationContext;
}

namespace vostrel::ops {

// A stateless value: an operation type has no fields, and any number of its
// values behave the same, on any thread.
class Operation {
 public:
  virtual ~Operation() = default;

  // The name it is registered and called under, e.g. "task.create". Must be
  // static text (the registry keeps views of it).
  virtual std::string_view name() const = 0;
  virtual runner::SideEffectClass side_effect_class() const = 0;
  // The draft 2020-12 schema of the input that `execute` and `preview` take.
  virtual nlohmann::json input_schema() const = 0;
  // The schema of `execute`'s output (often `any_value_schema()`).
  virtual nlohmann::json output_schema() const = 0;
  // Performs the operation. A mutating operation hands exactly one entry to
  // `audit` on success; a read-only one hands none.
  virtual Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                         AuditWriter& audit) const = 0;
  // The file changes `execute` would make with the same input; writes nothing.
  virtual Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                                    nlohmann::json input) const = 0;
  // Reverts one earlier execution from its audit entry's undo bytes.
  virtual Status undo(const context::OperationContext& ctx, std::string_view undo_data) const = 0;
  // True for a mutating operation whose work is the derived index alone (a
  // rebuild, a reconcile): it changes no file the user keeps, may take
  // seconds, and what a signal cuts short is built again next time, so the
  // runner lets a signal end it midway. False for every other operation.
  virtual bool index_only() const { return false; }
};

// Shared body of `preview`: an empty change list, whatever the input (it is
// not looked at, so an input `execute` would refuse also gives it). Never fails.
preview::OperationPreview empty_preview();

// Shared body of `undo`: does nothing and succeeds, whatever the bytes.
Status no_undo();

// Shared body of `output_schema`: the document titled "AnyValue" with exactly
// the members "$schema" and "title"; it accepts every JSON value.
nlohmann::json any_value_schema();

// The base of the operations that only read: side-effect class ReadOnly, the
// any-value output schema, the empty preview and no undo. A subclass gives
// its name, input schema and `execute`.
class ReadOnlyOperation : public Operation {
 public:
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::ReadOnly; }
  nlohmann::json output_schema() const override { return any_value_schema(); }
  Result<preview::OperationPreview> preview(const context::OperationContext&, nlohmann::json) const override {
    return empty_preview();
  }
  Status undo(const context::OperationContext&, std::string_view) const override { return no_undo(); }
};

}  // namespace vostrel::ops
