#include "comments/comment.h"

#include "json/writer.h"
#include "parser/id.h"

namespace vostrel::comments {
namespace {

using json::Default;
using json::Kind;

Comment from_fields(const json::Fields& f) {
  Comment c;
  c.id = f.uuid("id");
  c.task_id = f.string("task_id");
  c.author = f.string("author");
  c.body = f.string("body");
  c.created_at = f.time("created_at");
  c.updated_at = f.opt_time("updated_at");
  return c;
}

}  // namespace

const json::Record& comment_record() {
  static const json::Record record =
      json::Record("Comment")
          .field("id", Kind::uuid())
          .field("task_id", Kind::ref(parser::id::entity_id_type()))
          .field("author", Kind::string())
          .field("body", Kind::string())
          .field("created_at", Kind::timestamp())
          // Never written as null; the positional form may leave it off.
          .field("updated_at", Kind::optional(Kind::timestamp()), Default::unpublished(nullptr));
  return record;
}

nlohmann::json Comment::serialize() const {
  nlohmann::json out = {
      {"id", uuid::to_string(id)},
      {"task_id", task_id},
      {"author", author},
      {"body", body},
      {"created_at", timestamp::format_record(created_at)},
  };
  if (updated_at) out["updated_at"] = timestamp::format_record(*updated_at);
  return out;
}

Result<std::string> to_line(const Comment& c) {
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
  auto fields = comment_record().decode_text(text);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return from_fields(*fields);
}

std::expected<Comment, std::string> comment_from_json(const nlohmann::json& value) {
  auto fields = comment_record().decode(value);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return from_fields(*fields);
}

}  // namespace vostrel::comments
