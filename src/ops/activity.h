// The activity feeds of a task and of an epic: the item type (a task change,
// a comment, or an event on an epic's own file) and the steps both feeds
// share (turning a task's history and comments into items, ordering newest
// first, cutting one page).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "comments/comment.h"
#include "json/bound_record.h"
#include "ops/history.h"

namespace vostrel::ops::activity {

// A "task.update" with the fields it changed.
struct ChangeActivity {
  std::string audit_id;
  std::string op_name;
  std::string actor;
  std::string timestamp;  // as stored in the audit log ("+00:00")
  std::vector<std::string> fields_changed;
  nlohmann::json diffs;                   // field -> {"from", "to"}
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

// The task that the epic feed names on each of its task items.
struct TaskLabel {
  std::string task_id;
  std::string task_title;
};

// A feed's events in the order they were gathered, cut to one page newest
// first. Task changes are rebuilt from their histories only as far as the
// page reaches; the page is the same as if every item had been built first.
class Feed {
 public:
  // One ready item. Ready items are gathered before every task's, in the
  // order added.
  void add(ActivityItem item);
  // One "change" item per change of `history`, newest first, then one
  // "comment" item per comment, in order (times in the "+00:00" form); with a
  // label, each carries the task's id and title.
  void add_task(history::FieldHistory history, std::vector<comments::Comment> comments,
                const std::optional<TaskLabel>& label);

  // Orders the items newest first by timestamp text (stable: equal texts keep
  // the order they were gathered in), skips `offset` (default 0) and keeps at
  // most `limit` (default 100, at most 1000; 0 keeps none); the page as a
  // JSON array. Offsets past the end give an empty page. Errors: those of
  // reading the task changes (FieldHistory::change).
  Result<nlohmann::json> newest_first_page(std::optional<std::uint64_t> offset,
                                           std::optional<std::uint64_t> limit);

 private:
  struct Task {
    history::FieldHistory history;
    std::vector<ActivityItem> comments;
    // The label's fields as every item of the task carries them.
    std::optional<std::string> task_id;
    std::optional<std::string> task_title;
  };
  std::vector<ActivityItem> items_;
  std::vector<Task> tasks_;
};

}  // namespace vostrel::ops::activity
