// Readers and writers of the epic, sprint and milestone files. They share the
// task file's split, typed key readers, quoting and extra layout.
#include <fmt/format.h>

#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/reader.h"
#include "parser/sprint.h"
#include "parser/task_writer.h"
#include "parser/writer_parts.h"

namespace vostrel::parser {

namespace {

using Path = std::filesystem::path;

// Every missing-key error of the three readers has this one wording, tied to the file path.
VostrelError missing(const Path& path, std::string_view key) {
  return parse_err(path, fmt::format("missing required field `{}`", key));
}

// A required key read by `take`: its value, or "missing required field".
template <class T>
Result<T> required(Result<std::optional<T>> taken, const Path& path, std::string_view key) {
  // A read error such as a wrong type is passed on unchanged; only an absent value becomes
  // "missing". With take_entity_id, a null `id:` therefore fails as "expected string", not as
  // missing.
  if (!taken) return fail(taken.error());
  if (!*taken) return fail(missing(path, key));
  return std::move(**taken);
}

// Each timestamp line is written only when set, created_at before updated_at, in the file
// timestamp format.
void append_timestamps(std::string& out, const std::optional<task::Timestamp>& created,
                       const std::optional<task::Timestamp>& updated) {
  if (created) out += "created_at: " + timestamp::format_file(*created) + "\n";
  if (updated) out += "updated_at: " + timestamp::format_file(*updated) + "\n";
}

// An absent value writes no line at all, never a null, so it reads back as absent.
void append_optional(std::string& out, std::string_view key, const std::optional<std::string>& value) {
  if (value) writer::append_scalar_line(out, key, *value);
}

}  // namespace

// --- epics -----------------------------------------------------------------

Result<epic::EpicFile> parse_epic_str(std::string_view text, const Path& path) {
  // Keys are removed from the mapping as they are read, in this order, so the first bad key in
  // this order decides the error and take_extra below sees only unread keys.
  auto parts = load_front_matter(text, path);
  if (!parts) return fail(parts.error());
  yaml::Mapping& m = parts->mapping;
  auto id = required(take_entity_id(m, "id", path), path, "id");
  if (!id) return fail(id.error());
  auto name = required(take_string(m, "name", path), path, "name");
  if (!name) return fail(name.error());
  auto code = take_string(m, "code", path);
  if (!code) return fail(code.error());
  auto description = take_string(m, "description", path);
  if (!description) return fail(description.error());
  auto status = take_string(m, "status", path);
  if (!status) return fail(status.error());
  auto color = take_string(m, "color", path);
  if (!color) return fail(color.error());
  auto created = take_datetime(m, "created_at", path);
  if (!created) return fail(created.error());
  auto updated = take_datetime(m, "updated_at", path);
  if (!updated) return fail(updated.error());
  // The required values go to the constructor; the optional ones are assigned after it.
  epic::EpicMetadata md(std::move(*id), std::move(*name));
  md.code = std::move(*code);
  md.description = std::move(*description);
  md.status = std::move(*status);
  md.color = std::move(*color);
  md.created_at = *created;
  md.updated_at = *updated;
  // take_extra must run after every typed read: it empties the mapping, and any key still in it
  // lands in extra.
  md.extra = take_extra(m);
  // The body is kept as loaded, and the line ending is the one load_front_matter found, so
  // serialize_epicfile can write the file back the same way.
  return epic::EpicFile{std::move(md), std::move(parts->body), parts->line_ending};
}

std::string epic::serialize_epicfile(const EpicFile& file) {
  const EpicMetadata& m = file.metadata;
  std::string out;
  out.reserve(file.body.size() + 192);
  // The text is built with LF only and converted once at the end.
  out += "---\n";
  writer::append_scalar_line(out, "id", m.id.str());
  writer::append_scalar_line(out, "name", m.name);
  append_optional(out, "code", m.code);
  // The description goes through its own writer rather than the plain scalar line.
  if (m.description) writer::append_description(out, *m.description);
  append_optional(out, "status", m.status);
  append_optional(out, "color", m.color);
  append_timestamps(out, m.created_at, m.updated_at);
  // The list names every typed key written above.
  writer::append_extra(out, m.extra,
                       {"id", "name", "code", "description", "status", "color", "created_at", "updated_at"});
  out += "---\n";
  out += file.body;
  // For CrLf, LF breaks in the front matter and the body get a CR, and a CR LF already in the body
  // stays single.
  return with_line_ending(std::move(out), file.line_ending);
}

// --- sprints ---------------------------------------------------------------

Result<sprint::SprintFile> parse_sprint_str(std::string_view text, const Path& path) {
  // Same steps as parse_epic_str; here start_date and end_date are required through `required`.
  auto parts = load_front_matter(text, path);
  if (!parts) return fail(parts.error());
  yaml::Mapping& m = parts->mapping;
  auto id = required(take_entity_id(m, "id", path), path, "id");
  if (!id) return fail(id.error());
  auto name = required(take_string(m, "name", path), path, "name");
  if (!name) return fail(name.error());
  auto description = take_string(m, "description", path);
  if (!description) return fail(description.error());
  // Both dates are required; their order is not compared here.
  auto start = required(take_date(m, "start_date", path), path, "start_date");
  if (!start) return fail(start.error());
  auto end = required(take_date(m, "end_date", path), path, "end_date");
  if (!end) return fail(end.error());
  auto status = take_string(m, "status", path);
  if (!status) return fail(status.error());
  auto created = take_datetime(m, "created_at", path);
  if (!created) return fail(created.error());
  auto updated = take_datetime(m, "updated_at", path);
  if (!updated) return fail(updated.error());
  // The sprint constructor takes the two dates along with id and name, since none of them may be
  // absent.
  sprint::SprintMetadata md(std::move(*id), std::move(*name), *start, *end);
  md.description = std::move(*description);
  md.status = std::move(*status);
  md.created_at = *created;
  md.updated_at = *updated;
  md.extra = take_extra(m);
  return sprint::SprintFile{std::move(md), std::move(parts->body), parts->line_ending};
}

std::string sprint::serialize_sprintfile(const SprintFile& file) {
  const SprintMetadata& m = file.metadata;
  std::string out;
  out.reserve(file.body.size() + 192);
  out += "---\n";
  writer::append_scalar_line(out, "id", m.id.str());
  writer::append_scalar_line(out, "name", m.name);
  if (m.description) writer::append_description(out, *m.description);
  // The dates are required fields, so their lines are always written.
  out += "start_date: " + timestamp::format_date(m.start_date) + "\n";
  out += "end_date: " + timestamp::format_date(m.end_date) + "\n";
  append_optional(out, "status", m.status);
  append_timestamps(out, m.created_at, m.updated_at);
  writer::append_extra(
      out, m.extra,
      {"id", "name", "description", "start_date", "end_date", "status", "created_at", "updated_at"});
  out += "---\n";
  out += file.body;
  return with_line_ending(std::move(out), file.line_ending);
}

// --- milestones ------------------------------------------------------------

Result<milestone::MilestoneFile> parse_milestone_str(std::string_view text, const Path& path) {
  // Same load and take order as the other readers, with date required and parent_id and project
  // optional.
  auto parts = load_front_matter(text, path);
  if (!parts) return fail(parts.error());
  yaml::Mapping& m = parts->mapping;
  auto id = required(take_entity_id(m, "id", path), path, "id");
  if (!id) return fail(id.error());
  auto name = required(take_string(m, "name", path), path, "name");
  if (!name) return fail(name.error());
  auto description = take_string(m, "description", path);
  if (!description) return fail(description.error());
  auto date = required(take_date(m, "date", path), path, "date");
  if (!date) return fail(date.error());
  // Optional, but read with take_entity_id: a `parent_id:` with a null value fails as "expected
  // string", while a missing key leaves the field empty.
  auto parent = take_entity_id(m, "parent_id", path);
  if (!parent) return fail(parent.error());
  auto project = take_string(m, "project", path);
  if (!project) return fail(project.error());
  auto status = take_string(m, "status", path);
  if (!status) return fail(status.error());
  auto created = take_datetime(m, "created_at", path);
  if (!created) return fail(created.error());
  auto updated = take_datetime(m, "updated_at", path);
  if (!updated) return fail(updated.error());
  milestone::MilestoneMetadata md(std::move(*id), std::move(*name), *date);
  md.description = std::move(*description);
  md.parent_id = std::move(*parent);
  md.project = std::move(*project);
  md.status = std::move(*status);
  md.created_at = *created;
  md.updated_at = *updated;
  md.extra = take_extra(m);
  // As with epics and sprints, parent_id is moved in as read, absent or set.
  return milestone::MilestoneFile{std::move(md), std::move(parts->body), parts->line_ending};
}

// The field order here matches the reading order in parse_milestone_str and the published record.
std::string milestone::serialize_milestonefile(const MilestoneFile& file) {
  const MilestoneMetadata& m = file.metadata;
  std::string out;
  out.reserve(file.body.size() + 192);
  out += "---\n";
  writer::append_scalar_line(out, "id", m.id.str());
  writer::append_scalar_line(out, "name", m.name);
  if (m.description) writer::append_description(out, *m.description);
  // date is required, so its line is always written.
  out += "date: " + timestamp::format_date(m.date) + "\n";
  // Written only when set, through the same scalar quoting as id.
  if (m.parent_id) writer::append_scalar_line(out, "parent_id", m.parent_id->str());
  append_optional(out, "project", m.project);
  append_optional(out, "status", m.status);
  append_timestamps(out, m.created_at, m.updated_at);
  writer::append_extra(
      out, m.extra,
      {"id", "name", "description", "date", "parent_id", "project", "status", "created_at", "updated_at"});
  out += "---\n";
  out += file.body;
  return with_line_ending(std::move(out), file.line_ending);
}

}  // namespace vostrel::parser
