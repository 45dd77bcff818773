/*
 * Reads front-matter text into typed metadata. load_front_matter splits the text, loads its YAML
 * into a mapping and notes the line ending; each take_* reader then removes one key from that
 * mapping, checks its kind and converts it, and take_extra finally sweeps every unread key into
 * extra. Because reading consumes keys, call order matters: a typed key read after take_extra is
 * already gone. Failures are PARSE errors naming the file path.
 */
#include "parser/reader.h"

#include <limits>
#include <set>

#include <fmt/format.h>

#include "parser/frontmatter.h"
#include "parser/yaml/diagnostic.h"
#include "parser/yaml/emit.h"
#include "parser/yaml/load.h"
#include "parser/yaml/scalar.h"
#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::parser {

namespace {

using yaml::Value;
using Path = std::filesystem::path;

// Renders a value for error messages through the YAML diagnostic form.
std::string got(const Value& v) { return yaml::diagnostic(v); }

// The value under `key`, removed; nullopt when missing or null.
std::optional<Value> take_present(yaml::Mapping& mapping, std::string_view key) {
  // take removes the key whatever its value, so a null entry is consumed and cannot reach extra.
  auto v = mapping.take(key);
  if (v && v->is_null()) return std::nullopt;
  return v;
}

}  // namespace

VostrelError parse_err(const Path& path, std::string message) {
  return VostrelError::parse(path, std::move(message));
}

Result<FrontMatterParts> load_front_matter(std::string_view text, const Path& path) {
  const frontmatter::Split split = frontmatter::split(text);
  // An unterminated block is checked first, then a text with no block at all; both are PARSE
  // errors, so a body-only file cannot be read.
  if (split.kind == frontmatter::SplitKind::Unterminated) {
    return fail(parse_err(path, "frontmatter block is not terminated by ---"));
  }
  if (split.kind == frontmatter::SplitKind::None) return fail(parse_err(path, "missing frontmatter"));
  // The YAML starts on the file's second line, after the opening "---".
  auto mapping = yaml::load_mapping(split.yaml, 2);
  // YAML load errors keep their own message, now tied to the file path.
  if (!mapping) return fail(parse_err(path, std::move(mapping.error())));
  // The line ending comes from the first break of the whole text, which is the opening "---" line;
  // the body view is copied, so the parts outlive `text`.
  return FrontMatterParts{std::move(*mapping), std::string(split.body), line_ending_of(text)};
}

Result<task::TaskFile> parse_str(std::string_view text, const Path& path) {
  auto parts = load_front_matter(text, path);
  if (!parts) return fail(parts.error());
  // build_metadata reads every key, ending with take_extra, so the mapping is empty afterwards.
  auto metadata = build_metadata(parts->mapping, path);
  if (!metadata) return fail(metadata.error());
  return task::TaskFile{std::move(*metadata), std::move(parts->body), parts->line_ending};
}

Result<task::TaskMetadata> build_metadata(yaml::Mapping& m, const Path& path) {
  // id is read first, then title; both are required, so a file lacking both reports id.
  auto id = take_entity_id(m, "id", path);
  if (!id) return fail(id.error());
  // A null id has already failed in take_entity_id as "expected string"; only an absent key
  // reaches this message.
  if (!*id) return fail(parse_err(path, "missing required field `id`"));
  auto title = take_string(m, "title", path);
  if (!title) return fail(title.error());
  if (!*title) return fail(parse_err(path, "missing required field `title`"));
  task::TaskMetadata md(std::move(**id), std::move(**title));

  auto description = take_string(m, "description", path);
  if (!description) return fail(description.error());
  md.description = std::move(*description);
  auto status = take_string(m, "status", path);
  if (!status) return fail(status.error());
  // An empty status string keeps the default slug instead of storing an empty one.
  if (*status && !(*status)->empty()) md.status.slug = std::move(**status);
  auto priority = take_string(m, "priority", path);
  if (!priority) return fail(priority.error());
  if (*priority) {
    // Only the four lowercase words match; "High" fails as "unknown priority: High".
    auto p = parse_priority(**priority);
    if (!p) return fail(parse_err(path, "unknown priority: " + **priority));
    md.priority = *p;
  }
  // take_u32 reads only the story_points key.
  auto points = take_u32(m, path);
  if (!points) return fail(points.error());
  md.story_points = *points;
  auto parent = take_entity_id(m, "parent_id", path);
  if (!parent) return fail(parent.error());
  md.parent_id = std::move(*parent);
  auto due = take_date(m, "due", path);
  if (!due) return fail(due.error());
  md.due = *due;
  auto start = take_date(m, "start_date", path);
  if (!start) return fail(start.error());
  md.start_date = *start;
  auto estimated = take_date(m, "estimated_completion", path);
  if (!estimated) return fail(estimated.error());
  md.estimated_completion = *estimated;
  auto completed = take_datetime(m, "completed_at", path);
  if (!completed) return fail(completed.error());
  md.completed_at = *completed;
  // order is kept as raw text, not as a number.
  auto order = take_string(m, "order", path);
  if (!order) return fail(order.error());
  md.order = std::move(*order);
  auto tags = take_string_list(m, "tags", path);
  if (!tags) return fail(tags.error());
  md.tags = std::move(*tags);
  auto assignees = take_string_list(m, "assignees", path);
  if (!assignees) return fail(assignees.error());
  md.assignees = std::move(*assignees);
  // Legacy single assignee: folded in only when the list is empty.
  auto assigned_to = take_string(m, "assigned_to", path);
  if (!assigned_to) return fail(assigned_to.error());
  // assigned_to is always removed, so it never reaches extra; with assignees [a] and assigned_to b
  // the result stays [a].
  if (*assigned_to && md.assignees.empty()) md.assignees.push_back(std::move(**assigned_to));
  auto depends_on = take_string_list(m, "depends_on", path);
  if (!depends_on) return fail(depends_on.error());
  md.depends_on = std::move(*depends_on);
  // Checklist and attachments are sequences of mappings read through JSON record readers.
  auto checklist = take_checklist(m, path);
  if (!checklist) return fail(checklist.error());
  md.checklist = std::move(*checklist);
  auto attachments = take_attachments(m, path);
  if (!attachments) return fail(attachments.error());
  md.attachments = std::move(*attachments);
  auto project = take_string(m, "project", path);
  if (!project) return fail(project.error());
  md.project = std::move(*project);
  auto sprint = take_string(m, "sprint", path);
  if (!sprint) return fail(sprint.error());
  md.sprint = std::move(*sprint);
  auto epic = take_string(m, "epic", path);
  if (!epic) return fail(epic.error());
  md.epic = std::move(*epic);
  auto created = take_datetime(m, "created_at", path);
  if (!created) return fail(created.error());
  md.created_at = *created;
  auto updated = take_datetime(m, "updated_at", path);
  if (!updated) return fail(updated.error());
  md.updated_at = *updated;
  // Must stay last: every key not read above goes into extra.
  md.extra = take_extra(m);
  return md;
}

Result<std::optional<std::string>> take_string(yaml::Mapping& m, std::string_view key, const Path& path) {
  auto v = take_present(m, key);
  // Absent and null both give an empty optional, not an error.
  if (!v) return std::optional<std::string>();
  // A value of any other kind is refused rather than converted to text.
  if (!v->is_string())
    return fail(parse_err(path, fmt::format("expected string for `{}`, got: {}", key, got(*v))));
  return std::optional<std::string>(std::move(v->text));
}

Result<std::optional<id::EntityId>> take_entity_id(yaml::Mapping& m, std::string_view key, const Path& path) {
  // Null is not "absent" here: a key with no value names no entity.
  auto v = m.take(key);
  if (!v) return std::optional<id::EntityId>();
  if (!v->is_string())
    return fail(parse_err(path, fmt::format("expected string for `{}`, got: {}", key, got(*v))));
  // For `parent_id: ../x` the id rules fail, and the message carries both the key and the broken
  // rule.
  auto parsed = id::EntityId::parse(v->text);
  if (!parsed)
    return fail(parse_err(path, fmt::format("invalid id in `{}`: {}", key, parsed.error().message())));
  return std::optional<id::EntityId>(std::move(*parsed));
}

Result<std::optional<task::Date>> take_date(yaml::Mapping& m, std::string_view key, const Path& path) {
  auto v = take_present(m, key);
  if (!v) return std::optional<task::Date>();
  // Dates must be YAML strings before parse_date reads them.
  if (!v->is_string())
    return fail(parse_err(path, fmt::format("expected date for `{}`, got: {}", key, got(*v))));
  auto date = timestamp::parse_date(v->text);
  // The date parser's own error text is put into the message.
  if (!date) return fail(parse_err(path, fmt::format("invalid date in `{}`: {}", key, date.error())));
  return std::optional<task::Date>(*date);
}

Result<std::optional<task::Timestamp>> take_datetime(yaml::Mapping& m, std::string_view key,
                                                     const Path& path) {
  auto v = take_present(m, key);
  if (!v) return std::optional<task::Timestamp>();
  if (!v->is_string())
    return fail(parse_err(path, fmt::format("expected string for `{}`, got: {}", key, got(*v))));
  // A full RFC 3339 text is tried first, with the lenient parser; a bare date then becomes the
  // start of that day.
  if (auto t = timestamp::parse_rfc3339_lenient(v->text)) return std::optional<task::Timestamp>(*t);
  // A date beyond the span a timestamp holds is refused, not clamped: a
  // clamped value would be written back as a different, unreadable time.
  if (auto d = timestamp::parse_date(v->text)) {
    if (auto t = timestamp::try_start_of_day(*d)) return std::optional<task::Timestamp>(*t);
  }
  return fail(parse_err(path, fmt::format("invalid datetime in `{}`: {}", key, v->text)));
}

Result<std::optional<std::uint32_t>> take_u32(yaml::Mapping& m, const Path& path) {
  constexpr std::string_view key = "story_points";
  auto v = take_present(m, key);
  if (!v) return std::optional<std::uint32_t>();
  switch (v->kind) {
    case Value::Kind::Unsigned:
      // The u32 limit is inclusive: 4294967295 is read, 4294967296 is refused.
      if (v->unsigned_int > std::numeric_limits<std::uint32_t>::max()) {
        return fail(parse_err(path, fmt::format("`{}` out of u32 range: {}", key,
                                                "out of range integral type conversion attempted")));
      }
      return std::optional<std::uint32_t>(static_cast<std::uint32_t>(v->unsigned_int));
    // Signed and Float values both get the non-negative integer message; any other kind, such as a
    // string, gets the type message.
    case Value::Kind::Signed:
    case Value::Kind::Float:
      return fail(parse_err(path, fmt::format("`{}` must be a non-negative integer", key)));
    default:
      return fail(parse_err(path, fmt::format("expected integer for `{}`, got: {}", key, got(*v))));
  }
}

Result<std::vector<std::string>> take_string_list(yaml::Mapping& m, std::string_view key, const Path& path) {
  std::vector<std::string> out;
  auto v = take_present(m, key);
  if (!v) return out;
  // A single string is not wrapped into a list; it is refused.
  if (v->kind != Value::Kind::Sequence) {
    return fail(parse_err(path, fmt::format("expected list for `{}`, got: {}", key, got(*v))));
  }
  out.reserve(v->items.size());
  // Items are moved out of the local copy taken from the mapping, which no longer holds them.
  for (Value& item : v->items) {
    if (!item.is_string()) {
      return fail(
          parse_err(path, fmt::format("expected list of strings for `{}`, got item: {}", key, got(item))));
    }
    out.push_back(std::move(item.text));
  }
  return out;
}

namespace {

// A sequence of mappings, each read by `read` (a JSON record reader).
template <class T, class Reader>
Result<std::vector<T>> take_records(yaml::Mapping& m, std::string_view key, std::string_view what,
                                    Reader read, const Path& path) {
  std::vector<T> out;
  auto v = take_present(m, key);
  // An absent or null list gives an empty vector.
  if (!v) return out;
  if (v->kind != Value::Kind::Sequence) {
    return fail(parse_err(path, fmt::format("expected list of mappings for `{}`, got: {}", key, got(*v))));
  }
  out.reserve(v->items.size());
  for (const Value& item : v->items) {
    if (item.kind != Value::Kind::Mapping) {
      return fail(parse_err(path, fmt::format("expected mapping for `{}` item, got: {}", key, got(item))));
    }
    // Each mapping item is converted to JSON and decoded by the given record reader; the reader's
    // error text is kept in the message.
    auto record = read(task::yaml_to_json(item));
    if (!record)
      return fail(parse_err(path, fmt::format("invalid {} in `{}`: {}", what, key, record.error())));
    out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace

Result<std::vector<task::ChecklistItem>> take_checklist(yaml::Mapping& m, const Path& path) {
  auto items = take_records<task::ChecklistItem>(m, "checklist", "checklist item",
                                                 task::checklist_item_from_json, path);
  // A read error is returned before the duplicate check.
  if (!items) return items;
  // An item is addressed by its id (a merge can leave one twice), and the
  // index keys items by it.
  std::set<uuid::Uuid> seen;
  for (const task::ChecklistItem& item : *items) {
    // The first repeated id stops the read; later duplicates are not reported.
    if (!seen.insert(item.id).second) {
      return fail(parse_err(path, fmt::format("checklist item id {} is repeated", uuid::to_string(item.id))));
    }
  }
  return items;
}

Result<std::vector<task::Attachment>> take_attachments(yaml::Mapping& m, const Path& path) {
  return take_records<task::Attachment>(m, "attachments", "attachment", task::attachment_from_json, path);
}

task::Extra take_extra(yaml::Mapping& m) {
  task::Extra extra;
  for (yaml::Entry& e : m.entries) {
    // Non-string keys are turned into text; since insert_or_assign overwrites, keys `1` and "1"
    // end as one entry holding the later value.
    std::string key = e.key.is_string() ? std::move(e.key.text) : other_to_string(e.key);
    extra.insert_or_assign(std::move(key), task::yaml_to_json(e.value));
  }
  // Clearing the mapping means a second call returns an empty map.
  m.entries.clear();
  return extra;
}

std::optional<task::TaskPriority> parse_priority(std::string_view text) {
  if (text == "low") return task::TaskPriority::Low;
  if (text == "medium") return task::TaskPriority::Medium;
  if (text == "high") return task::TaskPriority::High;
  if (text == "critical") return task::TaskPriority::Critical;
  return std::nullopt;
}

// Scalars become their plain text; sequences, mappings and other kinds fall back to the YAML text
// form.
std::string other_to_string(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return v.boolean ? "true" : "false";
    case Value::Kind::Unsigned:
    case Value::Kind::Signed:
    case Value::Kind::Float:
      return yaml::number_text(v);
    case Value::Kind::String:
      return v.text;
    default:
      return yaml::to_yaml_text(v);
  }
}

namespace task {

nlohmann::json yaml_to_json(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      return nullptr;
    case Value::Kind::Bool:
      return v.boolean;
    case Value::Kind::Unsigned:
      return v.unsigned_int;
    case Value::Kind::Signed:
      return v.signed_int;
    case Value::Kind::Float:
      // JSON has no NaN or infinity, so such floats become null.
      return std::isfinite(v.floating) ? nlohmann::json(v.floating) : nlohmann::json();
    case Value::Kind::String:
      return v.text;
    case Value::Kind::Sequence: {
      nlohmann::json arr = nlohmann::json::array();
      for (const Value& item : v.items) arr.push_back(yaml_to_json(item));
      return arr;
    }
    case Value::Kind::Mapping: {
      nlohmann::json obj = nlohmann::json::object();
      for (const yaml::Entry& e : v.mapping.entries) {
        // As in take_extra, keys are turned into text; two keys with the same text keep the later
        // value.
        obj[e.key.is_string() ? e.key.text : other_to_string(e.key)] = yaml_to_json(e.value);
      }
      return obj;
    }
    case Value::Kind::Tagged:
      // The tag is dropped and only the tagged value is converted.
      return yaml_to_json(v.items.at(0));
  }
  // Reached only for a kind outside the cases above.
  return nullptr;
}

}  // namespace task

}  // namespace vostrel::parser
