/*
 * Implements "task.update". load decodes the input, validates the status, locates and reads the
 * task file, and keeps the raw text as it was. apply_update merges the partial change into the
 * parsed file. execute writes the merged file back to the path it was read from, refreshes the
 * index, and records an audit entry that carries the prior text. preview runs the same load and
 * merge but only returns the before and after text. undo writes the recorded prior text back.
 */
#include "ops/tasks/task_update.h"

#include "fs/atomic.h"
#include "fs/path_text.h"
#include "fs/read.h"
#include "fs/store.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/field_merge.h"
#include "ops/params_hash.h"
#include "ops/tasks/task_create.h"
#include "ops/tasks/task_location.h"
#include "ops/undo_guard.h"
#include "ops/undo_records.h"
#include "parser/reader.h"
#include "parser/task_writer.h"

namespace vostrel::ops::tasks {

namespace {

using json::Default;
using json::Kind;
using parser::id::entity_id_type;
using parser::task::task_priority_type;
using parser::task::task_status_type;

// Shorthand for wrapping a field kind as optional in the long record below.
Kind opt(Kind kind) { return Kind::optional(std::move(kind)); }

// The result of load. The original text is kept beside the parsed file because execute stores it
// for undo and preview shows it as the before side.
struct Loaded {
  TaskUpdateInput input;
  std::filesystem::path path;
  std::string before;
  parser::task::TaskFile file;
};

// Steps shared by execute and preview: decode, check the status, check the
// id, read and parse. The text must be valid UTF-8: the file is rewritten
// whole, so bytes that could not be read must not be replaced.
Result<Loaded> load(const context::OperationContext& ctx, const nlohmann::json& input) {
  auto in = json::decode_input<TaskUpdateInput>(input);
  if (!in) return fail(in.error());
  // The status slug is checked against the project before the id is parsed, so a bad status fails
  // even when the id is also bad.
  if (auto valid = validate_task_status(ctx.project.root, in->status); !valid) {
    return fail(valid.error());
  }
  auto id = parser::id::EntityId::parse(in->id);
  if (!id) return fail(id.error());
  auto path = locate_task(ctx, *id);
  if (!path) return fail(path.error());
  // The raw text is read, not the parsed file alone, so that the exact prior bytes survive for
  // undo. The read is bounded by the markdown size limit.
  auto text = fs::read::read_text_file(*path, fs::read::kMarkdownLimit);
  if (!text) return fail(text.error());
  auto file = parser::parse_str(*text, *path);
  if (!file) return fail(file.error());
  // Every part is moved into the result, so nothing is copied after parsing.
  return Loaded{std::move(*in), std::move(*path), std::move(*text), std::move(*file)};
}

}  // namespace

const json::BoundRecord<TaskUpdateInput>& bound_record(std::type_identity<TaskUpdateInput>) {
  using In = TaskUpdateInput;
  // Built once. Every field except "id" and "assign_me" defaults to null, which means leave the
  // task's value as it is.
  static const auto r =
      json::BoundRecord<In>("TaskUpdateInput")
          .field("id", &In::id, Kind::string())
          .field("title", &In::title, opt(Kind::string()), Default(nullptr))
          .field("description", &In::description, opt(Kind::string()), Default(nullptr))
          .field("clear_description", &In::clear_description, opt(Kind::boolean()), Default(nullptr))
          .field("status", &In::status, opt(Kind::ref(task_status_type())), Default(nullptr))
          .field("priority", &In::priority, opt(Kind::ref(task_priority_type())), Default(nullptr))
          .field("story_points", &In::story_points, opt(Kind::u32()), Default(nullptr))
          .field("clear_story_points", &In::clear_story_points, opt(Kind::boolean()), Default(nullptr))
          .field("parent_id", &In::parent_id, opt(Kind::ref(entity_id_type())), Default(nullptr))
          .field("clear_parent_id", &In::clear_parent_id, opt(Kind::boolean()), Default(nullptr))
          .field("due", &In::due, opt(Kind::date()), Default(nullptr))
          .field("clear_due", &In::clear_due, opt(Kind::boolean()), Default(nullptr),
                 "When `Some(true)`, clears the `due` field. Evaluated before `due`, so a\n"
                 "same-call `due: Some(date)` wins.")
          .field("start_date", &In::start_date, opt(Kind::date()), Default(nullptr))
          .field("clear_start_date", &In::clear_start_date, opt(Kind::boolean()), Default(nullptr))
          .field("estimated_completion", &In::estimated_completion, opt(Kind::date()), Default(nullptr))
          .field("clear_estimated_completion", &In::clear_estimated_completion, opt(Kind::boolean()),
                 Default(nullptr))
          .field("order", &In::order, opt(Kind::string()), Default(nullptr))
          .field("tags", &In::tags, opt(Kind::list(Kind::string())), Default(nullptr))
          .field("assignees", &In::assignees, opt(Kind::list(Kind::string())), Default(nullptr))
          .field("assign_me", &In::assign_me, Kind::boolean(), Default(false),
                 "When `true`, the running app's identity is prepended to `assignees`\n"
                 "(deduplicated). Applied after the explicit `assignees` replacement.")
          .field("depends_on", &In::depends_on, opt(Kind::list(Kind::string())), Default(nullptr))
          .field("sprint", &In::sprint, opt(Kind::string()), Default(nullptr))
          .field("clear_sprint", &In::clear_sprint, opt(Kind::boolean()), Default(nullptr),
                 "When `Some(true)`, clears the `sprint` field. Evaluated before `sprint`,\n"
                 "so a same-call `sprint: Some(name)` wins.")
          .field("epic", &In::epic, opt(Kind::string()), Default(nullptr))
          .field("clear_epic", &In::clear_epic, opt(Kind::boolean()), Default(nullptr),
                 "When `Some(true)`, clears the `epic` field. Evaluated before `epic`,\n"
                 "so a same-call `epic: Some(name)` wins.")
          .field("body", &In::body, opt(Kind::string()), Default(nullptr))
          .field("extra", &In::extra, opt(Kind::object()), Default(nullptr),
                 "Merge into `TaskMetadata.extra`. JSON `null` value for a key removes it.");
  return r;
}

// Each step reads only the input and the metadata it is changing, and the order matters where two
// fields touch the same value, such as assignees then assign_me.
void apply_update(parser::task::TaskFile& file, const TaskUpdateInput& in) {
  auto& m = file.metadata;
  if (in.title) m.title = *in.title;
  // clear_then_set clears first and then sets, so clear_description true together with a
  // description ends with the given description.
  clear_then_set(m.description, in.clear_description, in.description);
  if (in.status) {
    const bool was_done = m.status.is_done();
    // The slug is assigned directly; load has already validated it.
    m.status.slug = *in.status;
    const bool is_done = m.status.is_done();
    if (is_done && !was_done) m.completed_at = timestamp::now();
    if (!is_done && was_done) m.completed_at.reset();
  }
  if (in.priority) m.priority = *in.priority;
  clear_then_set(m.story_points, in.clear_story_points, in.story_points);
  clear_then_set(m.parent_id, in.clear_parent_id, in.parent_id);
  clear_then_set(m.due, in.clear_due, in.due);
  clear_then_set(m.start_date, in.clear_start_date, in.start_date);
  clear_then_set(m.estimated_completion, in.clear_estimated_completion, in.estimated_completion);
  if (in.order) m.order = *in.order;
  if (in.tags) m.tags = *in.tags;
  if (in.assignees) m.assignees = *in.assignees;
  // Runs after any assignees replacement, so the identity is added to the new list, not to the old
  // one.
  if (in.assign_me) prepend_identity(m.assignees);
  if (in.depends_on) m.depends_on = *in.depends_on;
  clear_then_set(m.sprint, in.clear_sprint, in.sprint);
  clear_then_set(m.epic, in.clear_epic, in.epic);
  if (in.body) file.body = *in.body;
  // Each key is handled alone. A null value removes the key, and any other value replaces the
  // stored one whole, without a deep merge.
  if (in.extra) {
    for (const auto& [key, value] : in.extra->items()) {
      if (value.is_null()) {
        m.extra.erase(key);
      } else {
        m.extra[key] = value;
      }
    }
  }
  // Set on every call, so an input that carries only "id" still changes the file.
  m.updated_at = timestamp::now();
}

nlohmann::json TaskUpdateOp::input_schema() const {
  return json::schema_document(json::record_of<TaskUpdateInput>());
}

Result<nlohmann::json> TaskUpdateOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                             AuditWriter& audit) const {
  auto loaded = load(ctx, input);
  if (!loaded) return fail(loaded.error());
  // The merge happens in memory; nothing is written if load failed.
  apply_update(loaded->file, loaded->input);
  // Back to the file that was read, even when its front matter names another
  // id: writing by that id could replace a different task's file.
  auto written = fs::write_task_at(ctx.project.root, loaded->path, loaded->file);
  if (!written) return fail(written.error());
  // The index is refreshed with the path the write returned, and only after the write succeeded.
  if (auto indexed = ctx.indexer.upsert_task_path(ctx.project, *written); !indexed) {
    return fail(indexed.error());
  }

  const std::string path_text = fs::path_text(*written);
  // The parameter hash is taken from the raw input JSON. The undo data is the path together with
  // the text as it was before this update.
  auto entry = audit::AuditEntry::make("task.update", ctx.actor, audit::params_hash(input), {path_text},
                                       write_undo(UndoUpdate{path_text, std::move(loaded->before)}));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  // The id is echoed as the caller gave it, not as the front matter holds it.
  return nlohmann::json{{"id", loaded->input.id}, {"path", path_text}};
}

Result<preview::OperationPreview> TaskUpdateOp::preview(const context::OperationContext& ctx,
                                                        nlohmann::json input) const {
  auto loaded = load(ctx, input);
  if (!loaded) return fail(loaded.error());
  // Same load and merge as execute, so the same inputs fail in the same way. updated_at is taken
  // from the clock here as well.
  apply_update(loaded->file, loaded->input);
  preview::PreviewChange change;
  change.path = fs::path_text(loaded->path);
  change.kind = preview::PreviewKind::Update;
  change.before = std::move(loaded->before);
  // The after side is the serialized merged file; nothing reaches the disk.
  change.after = parser::task::serialize_taskfile(loaded->file);
  return preview::OperationPreview{{std::move(change)}};
}

Status TaskUpdateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  auto record = read_undo<UndoUpdate>(undo_data);
  if (!record) return fail(record.error());
  // The recorded path is checked again against the tasks folder, because undo data is read back
  // from storage and not trusted as written.
  auto path = guard_undo_path(ctx.project.root, UndoFolder::Tasks, record->path);
  if (!path) return fail(path.error());
  // The whole prior text replaces the file atomically; the index is not touched here.
  return fs::atomic::atomic_write(*path, record->before);
}

}  // namespace vostrel::ops::tasks
