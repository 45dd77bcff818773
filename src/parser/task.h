// The task records: one task file, its typed front matter, checklist items
// and attachments, with the JSON forms of items and attachments.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "json/value.h"
#include "parser/id.h"
#include "parser/line_ending.h"
#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::parser::task {

using timestamp::Date;
using timestamp::Timestamp;

// Front-matter keys the record does not know, by key in byte order.
using Extra = std::map<std::string, nlohmann::json>;

// A status slug of the project's workflow; any text is accepted. "todo" is
// the first and "done" the last status whatever their labels.
struct TaskStatus {
  std::string slug = "todo";

  bool is_done() const { return slug == "done"; }
  friend bool operator==(const TaskStatus&, const TaskStatus&) = default;
};

// JSON form of a status: the bare slug.
void to_json(nlohmann::json& out, const TaskStatus& status);

// The named type "TaskStatus" of the JSON Schemas: any string when decoding
// (checked against the workflow by whoever stores it).
const json::StringType& task_status_type();

enum class TaskPriority { Low, Medium, High, Critical };

// "low", "medium", "high" or "critical".
std::string_view to_string(TaskPriority priority);

// JSON form of a priority: the lower-case word.
void to_json(nlohmann::json& out, TaskPriority priority);
// Reads exactly one of the four words; other strings give the
// unknown-variant message listing them, other kinds an invalid-type message.
std::expected<TaskPriority, std::string> priority_from_json(const nlohmann::json& value);

// The named type "TaskPriority" of the JSON Schemas: exactly "low",
// "medium", "high" or "critical".
const json::Enumeration& task_priority_type();

struct ChecklistItem {
  uuid::Uuid id;
  std::string text;
  bool done = false;
  std::optional<Timestamp> completed_at;

  friend bool operator==(const ChecklistItem&, const ChecklistItem&) = default;
};

struct Attachment {
  uuid::Uuid id;
  std::string filename;
  std::string rel_path;  // the bytes' path relative to the project root
  std::uint64_t size_bytes = 0;
  std::optional<std::string> content_type;
  std::string added_by;
  Timestamp added_at;

  friend bool operator==(const Attachment&, const Attachment&) = default;
};

// {"completed_at"?, "done", "id", "text"}; timestamps in the record form.
void to_json(nlohmann::json& out, const ChecklistItem& item);
// {"added_at", "added_by", "content_type"?, "filename", "id", "rel_path", "size_bytes"}.
void to_json(nlohmann::json& out, const Attachment& attachment);

// Read an item from a JSON object (a converted front-matter item): members
// visited in key order, unknown ones skipped, the first bad value decides
// the message (invalid type/value, the UUID or date-time parser's reason);
// then the first missing required member gives "missing field `{}`".
std::expected<ChecklistItem, std::string> checklist_item_from_json(const nlohmann::json& value);
std::expected<Attachment, std::string> attachment_from_json(const nlohmann::json& value);

// The record descriptions "ChecklistItem" and "Attachment" of the JSON
// Schemas (published only: items are read by the functions above).
const json::Record& checklist_item_record();
const json::Record& attachment_record();

// The typed front matter, fields in the writer's key order; the other
// fields start at their defaults (status "todo", priority medium, empty).
struct TaskMetadata {
  TaskMetadata(id::EntityId id_, std::string title_) : id(std::move(id_)), title(std::move(title_)) {}

  id::EntityId id;
  std::string title;
  std::optional<std::string> description;
  TaskStatus status;
  TaskPriority priority = TaskPriority::Medium;
  std::optional<std::uint32_t> story_points;
  std::optional<id::EntityId> parent_id;
  std::optional<Date> due;
  std::optional<Date> start_date;
  std::optional<Date> estimated_completion;
  std::optional<Timestamp> completed_at;
  std::optional<std::string> order;
  std::vector<std::string> tags;
  std::vector<std::string> assignees;
  std::vector<std::string> depends_on;
  std::vector<ChecklistItem> checklist;
  std::vector<Attachment> attachments;
  std::optional<std::string> project;
  std::optional<std::string> sprint;
  std::optional<std::string> epic;
  std::optional<Timestamp> created_at;
  std::optional<Timestamp> updated_at;
  Extra extra;

  friend bool operator==(const TaskMetadata&, const TaskMetadata&) = default;
};

// One task file: typed front matter plus the body, byte for byte.
struct TaskFile {
  TaskMetadata metadata;
  std::string body;
  // How the file read ended its lines; the writer ends every line so.
  LineEnding line_ending = LineEnding::Lf;

  friend bool operator==(const TaskFile&, const TaskFile&) = default;
};

// The record descriptions "TaskMetadata" and "TaskFile" of the JSON Schemas:
// published only, task files are read by the front-matter reader. The
// metadata lists as required what that reader fills in when absent (status,
// priority, the lists, `extra`), as the published contract always has.
const json::Record& task_metadata_record();
const json::Record& task_file_record();

}  // namespace vostrel::parser::task

// TaskStatus fields take any slug; TaskPriority fields one of the four words.
template <>
struct vostrel::json::Value<vostrel::parser::task::TaskStatus> {
  static std::expected<parser::task::TaskStatus, std::string> from(const nlohmann::json& v) {
    return parser::task::TaskStatus{v.get<std::string>()};
  }
  static nlohmann::json to(const parser::task::TaskStatus& v) { return v.slug; }
};

template <>
struct vostrel::json::Value<vostrel::parser::task::TaskPriority> {
  static std::expected<parser::task::TaskPriority, std::string> from(const nlohmann::json& v) {
    return parser::task::priority_from_json(v);
  }
  static nlohmann::json to(parser::task::TaskPriority v) { return std::string(parser::task::to_string(v)); }
};
