/*
 * Describes the Comment record once for the shared JSON code, which serialize uses to encode and
 * parse_comment uses to decode, and writes the sidecar line by hand. The line keeps field order,
 * while serialize's object does not.
 */
#include "comments/comment.h"

#include "json/writer.h"
#include "parser/id.h"

namespace vostrel::comments {

const json::BoundRecord<Comment>& bound_record(std::type_identity<Comment>) {
  using json::Default;
  using json::Kind;
  // Built on the first call and shared by every later encode and decode.
  static const auto record = json::BoundRecord<Comment>("Comment")
                                 .field("id", &Comment::id, Kind::uuid())
                                 .field("task_id", &Comment::task_id, Kind::ref(parser::id::entity_id_type()))
                                 .field("author", &Comment::author, Kind::string())
                                 .field("body", &Comment::body, Kind::string())
                                 .field("created_at", &Comment::created_at, Kind::timestamp())
                                 // Never written as null; the positional form may leave it off.
                                 .field("updated_at", &Comment::updated_at, Kind::optional(Kind::timestamp()),
                                        Default::unpublished(nullptr))
                                 .omit_unset();
  return record;
}

nlohmann::json Comment::serialize() const { return json::encode(*this); }

Result<std::string> to_line(const Comment& c) {
  // ordered_json keeps insertion order, so the keys come out in field order; `updated_at` is added
  // only when set, so a never-edited comment's line has five keys.
  nlohmann::ordered_json out = {
      {"id", uuid::to_string(c.id)},
      {"task_id", c.task_id},
      {"author", c.author},
      {"body", c.body},
      {"created_at", timestamp::format_record(c.created_at)},
  };
  if (c.updated_at) out["updated_at"] = timestamp::format_record(*c.updated_at);
  return json::compact(out);
}

std::expected<Comment, std::string> parse_comment(std::string_view text) {
  return json::record_of<Comment>().decode_text(text);
}

}  // namespace vostrel::comments
