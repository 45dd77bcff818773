/*
 * Out-of-line bodies shared by operations: an empty preview, an undo that does nothing, and the
 * any-value schema document.
 */
#include "ops/operation.h"

#include "json/schema.h"

namespace vostrel::ops {

preview::OperationPreview empty_preview() { return {}; }

Status no_undo() { return {}; }

nlohmann::json any_value_schema() { return json::any_value_schema_document(); }

}  // namespace vostrel::ops
