// One item of an activity feed: a task change, a comment, or an event on an
// epic's own file. Shared by the task feed and the epic feed.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/bound_record.h"

namespace vostrel::ops::tasks {

// A "task.update" with the fields it changed.
struct ChangeActivity {
  std::string audit_id;
  std::string op_name;
  std::string actor;
  std::string timestamp;  // as stored in the audit log ("+00:00")
  std::vector<std::string> fields_changed;
  nlohmann::json diffs;  // field -> {"from", "to"}
  std::optional<std::string> task_id;     // set by the epic feed only
  std::optional<std::string> task_title;  // set by the epic feed only
};
const json::BoundRecord<ChangeActivity>& bound_record(std::type_identity<ChangeActivity>);

// A comment of the task's sidecar; times in the index form ("+00:00").
struct CommentActivity {
  std::string comment_id;
  std::string author;
  std::string body;
  std::string timestamp;
  std::optional<std::string> updated_at;  // always written, null when never edited
  std::optional<std::string> task_id;
  std::optional<std::string> task_title;
};
const json::BoundRecord<CommentActivity>& bound_record(std::type_identity<CommentActivity>);

// An audit event of an epic's own file.
struct EpicChangeActivity {
  std::string audit_id;
  std::string op_name;
  std::string actor;
  std::string timestamp;
};
const json::BoundRecord<EpicChangeActivity>& bound_record(std::type_identity<EpicChangeActivity>);

using ActivityItem = std::variant<ChangeActivity, CommentActivity, EpicChangeActivity>;

// The item's sort key: its timestamp text.
const std::string& activity_timestamp(const ActivityItem& item);

// The item as one JSON object tagged by "kind" ("change", "comment",
// "epic_change"), members in key order; unset task_id / task_title left out.
nlohmann::json to_json(const ActivityItem& item);

// The named type "ActivityItem" of the schemas: a oneOf of the three shapes.
const json::TaggedRecord& activity_item_type();

}  // namespace vostrel::ops::tasks
