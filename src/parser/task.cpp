/*
 * Converts checklist items, attachments and priorities to and from their JSON forms, and statuses
 * to it. The from_json readers walk an object's members through small field readers. Each reader
 * returns an error message, and empty means success, so the first bad member ends the read.
 * Required members are then checked for presence. Priorities map to and from the word list by enum
 * position.
 */
#include "parser/task.h"

#include <array>
#include <bitset>

#include "json/messages.h"

namespace vostrel::parser::task {

namespace {

// Indexed by the TaskPriority value, so the words must stay in the enum's declaration order: Low
// is 0 and Critical is 3. Both to_string and priority_from_json rely on this.
constexpr std::array<std::string_view, 4> kPriorityNames = {"low", "medium", "high", "critical"};

using Json = nlohmann::json;

// Field readers of the item records; each returns an error message or "".
std::string read_uuid(const Json& v, uuid::Uuid& out) {
  if (!v.is_string()) return json::invalid_type(v, "a formatted UUID string");
  auto parsed = uuid::parse(v.get_ref<const std::string&>());
  // A UUID parse failure passes the parser's own reason through as the member's message.
  if (!parsed) return parsed.error();
  out = *parsed;
  return {};
}

std::string read_string(const Json& v, std::string& out) {
  if (!v.is_string()) return json::invalid_type(v, "a string");
  out = v.get<std::string>();
  return {};
}

std::string read_optional_string(const Json& v, std::optional<std::string>& out) {
  // JSON null clears the field instead of failing. Any other non-string gets the invalid-type
  // message from read_string.
  if (v.is_null()) {
    out.reset();
    return {};
  }
  std::string s;
  if (auto err = read_string(v, s); !err.empty()) return err;
  out = std::move(s);
  return {};
}

std::string read_timestamp(const Json& v, Timestamp& out) {
  if (!v.is_string()) return json::invalid_type(v, "an RFC 3339 date-time string");
  // Lenient RFC 3339 parse; its failure reason becomes the member's message.
  auto parsed = timestamp::parse_rfc3339_lenient(v.get_ref<const std::string&>());
  if (!parsed) return parsed.error();
  out = *parsed;
  return {};
}

std::string read_optional_timestamp(const Json& v, std::optional<Timestamp>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  Timestamp t;
  if (auto err = read_timestamp(v, t); !err.empty()) return err;
  out = t;
  return {};
}

std::string read_u64(const Json& v, std::uint64_t& out) {
  // Only an unsigned JSON integer is taken. A float such as 3.0 is neither integer kind, so it
  // falls to the invalid-type message.
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return {};
  }
  if (v.is_number_integer()) return json::invalid_value(v, "u64");  // negative
  return json::invalid_type(v, "u64");
}

}  // namespace

void to_json(nlohmann::json& out, const TaskStatus& status) { out = status.slug; }

std::string_view to_string(TaskPriority priority) {
  // at() throws std::out_of_range for a value cast from outside 0..3.
  return kPriorityNames.at(static_cast<std::size_t>(priority));
}

void to_json(nlohmann::json& out, TaskPriority priority) { out = std::string(to_string(priority)); }

std::expected<TaskPriority, std::string> priority_from_json(const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected(json::invalid_type(value, "a string"));
  const auto& s = value.get_ref<const std::string&>();
  // Exact, case-sensitive match: "High" or " high" gives the unknown-variant message listing the
  // four words.
  for (std::size_t i = 0; i < kPriorityNames.size(); ++i) {
    if (s == kPriorityNames[i]) return static_cast<TaskPriority>(i);
  }
  return std::unexpected(json::unknown_variant(s, {"low", "medium", "high", "critical"}));
}

void to_json(nlohmann::json& out, const ChecklistItem& item) {
  // completed_at is left out when absent rather than written as null. The reader resets the
  // optional for null, so both forms read back the same.
  out = Json::object();
  out["id"] = uuid::to_string(item.id);
  out["text"] = item.text;
  out["done"] = item.done;
  if (item.completed_at) out["completed_at"] = timestamp::format_record(*item.completed_at);
}

void to_json(nlohmann::json& out, const Attachment& a) {
  out = Json::object();
  out["id"] = uuid::to_string(a.id);
  out["filename"] = a.filename;
  out["rel_path"] = a.rel_path;
  out["size_bytes"] = a.size_bytes;
  if (a.content_type) out["content_type"] = *a.content_type;
  out["added_by"] = a.added_by;
  out["added_at"] = timestamp::format_record(a.added_at);
}

std::expected<ChecklistItem, std::string> checklist_item_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct ChecklistItem"));
  ChecklistItem item;
  // done is not tracked, so an object without it keeps the default false.
  bool has_id = false, has_text = false;
  // The object's members come in sorted key order; the first bad one decides.
  for (const auto& [key, v] : value.items()) {
    std::string err;
    if (key == "completed_at") {
      err = read_optional_timestamp(v, item.completed_at);
    } else if (key == "done") {
      if (v.is_boolean()) {
        item.done = v.get<bool>();
      } else {
        err = json::invalid_type(v, "a boolean");
      }
    } else if (key == "id") {
      err = read_uuid(v, item.id);
      has_id = true;
    } else if (key == "text") {
      err = read_string(v, item.text);
      has_text = true;
    }
    // A member name that matches no branch leaves err empty and is skipped.
    if (!err.empty()) return std::unexpected(std::move(err));
  }
  if (!has_id) return std::unexpected(json::missing_field("id"));
  if (!has_text) return std::unexpected(json::missing_field("text"));
  return item;
}

std::expected<Attachment, std::string> attachment_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct Attachment"));
  Attachment a;
  // One bit per required member. content_type has no bit, so its absence just leaves it unset.
  enum Field { kId, kFilename, kRelPath, kSizeBytes, kAddedBy, kAddedAt, kCount };
  std::bitset<kCount> seen;
  for (const auto& [key, v] : value.items()) {
    std::string err;
    if (key == "added_at") {
      err = read_timestamp(v, a.added_at);
      seen.set(kAddedAt);
    } else if (key == "added_by") {
      err = read_string(v, a.added_by);
      seen.set(kAddedBy);
    } else if (key == "content_type") {
      err = read_optional_string(v, a.content_type);
    } else if (key == "filename") {
      err = read_string(v, a.filename);
      seen.set(kFilename);
    } else if (key == "id") {
      err = read_uuid(v, a.id);
      seen.set(kId);
    } else if (key == "rel_path") {
      err = read_string(v, a.rel_path);
      seen.set(kRelPath);
    } else if (key == "size_bytes") {
      err = read_u64(v, a.size_bytes);
      seen.set(kSizeBytes);
    }
    if (!err.empty()) return std::unexpected(std::move(err));
  }
  // Missing members are reported in this declaration order, not key order. For example, an object
  // lacking both filename and added_at gets the message for `filename`.
  constexpr std::array<std::string_view, kCount> kNames = {"id",         "filename", "rel_path",
                                                           "size_bytes", "added_by", "added_at"};
  for (std::size_t f = 0; f < kCount; ++f) {
    if (!seen.test(f)) return std::unexpected(json::missing_field(kNames[f]));
  }
  return a;
}

}  // namespace vostrel::parser::task
