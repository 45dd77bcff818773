// The rules a new custom-field list and a new status workflow must meet.
#pragma once

#include <vector>

#include "error/error.h"
#include "project/schema.h"

namespace vostrel::ops::project_settings {

// Each field in order, rules in order: a non-empty id (not trimmed), not one
// of the twelve task keys, a label that is not blank, an id not seen before,
// options for a select field. The first broken rule is the INTERNAL error
// with its message. An empty list passes.
Status validate_custom_fields(const std::vector<project::schema::CustomField>& fields);

// Not empty, "todo" first, "done" last; then each status in order: a
// kebab-case id (a-z, 0-9, "-"), "todo" and "done" nowhere else, a present
// label not blank, an id not seen before. INTERNAL errors with the rule's
// message.
Status validate_statuses(const std::vector<project::schema::StatusDef>& statuses);

}  // namespace vostrel::ops::project_settings
