// The named types that task operation inputs refer to in their schemas:
// entity identifiers, status slugs and priorities.
#pragma once

#include "json/record.h"

namespace vostrel::ops::ops_impl {

// "EntityId": any string when decoding (the operations check it themselves).
const json::StringType& entity_id_type();

// "TaskStatus": any string when decoding (checked against the workflow by
// the operations that store it).
const json::StringType& task_status_type();

// "TaskPriority": exactly "low", "medium", "high" or "critical".
const json::Enumeration& task_priority_type();

}  // namespace vostrel::ops::ops_impl
