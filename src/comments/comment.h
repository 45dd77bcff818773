// One comment on a task, as kept in the task's comment sidecar: its record,
// its JSON forms and its record description.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "json/bound_record.h"
#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::comments {

struct Comment {
  uuid::Uuid id;  // new comments get a version 7 UUID
  // The task's identifier. Text as read: sidecar lines are taken without the
  // identifier check, so a line written by another tool still reads.
  std::string task_id;
  std::string author;
  std::string body;  // Markdown, any characters
  timestamp::Timestamp created_at;
  // When the body was last changed; absent for a comment never edited.
  std::optional<timestamp::Timestamp> updated_at;

  // The JSON value for operation outputs: keys in byte order (author, body,
  // created_at, id, task_id, updated_at), times in the record form ("Z",
  // 0/3/6/9 fraction digits), `updated_at` left out when absent.
  nlohmann::json serialize() const;

  friend bool operator==(const Comment&, const Comment&) = default;
};

// The description of the record "Comment" (decoding and its JSON Schema).
const json::BoundRecord<Comment>& bound_record(std::type_identity<Comment>);

// One sidecar line: the compact JSON object with the keys in field order
// (id, task_id, author, body, created_at, updated_at when present), non-ASCII
// characters as UTF-8, without the line feed. Errors: SERDE when a text is
// not UTF-8 (such a line would not read back).
Result<std::string> to_line(const Comment& comment);

// Reads one comment from JSON text holding exactly one value: an object
// (keys matched exactly, others ignored) or the positional array of the six
// fields (the last may be left out). `id` takes any standard UUID form;
// times any RFC 3339 offset, converted to UTC; `updated_at` null or missing
// means absent. On failure the reader's message ("missing field `id`",
// "duplicate field `body`", "invalid type: string \"x\", expected struct
// Comment", "invalid length 2, expected struct Comment with 6 elements", ...)
// followed by " at line L column C".
std::expected<Comment, std::string> parse_comment(std::string_view text);

}  // namespace vostrel::comments
