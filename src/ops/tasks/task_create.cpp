/*
 * Creates a task. The input is decoded through its bound record, and a given status is checked
 * against the project's workflow. An id is then allocated, the file built from the input is
 * written and indexed, and an audit entry with an UndoCreate record is stored. Preview runs the
 * same decoding, validation and building, but peeks at the next id instead of allocating it and
 * writes nothing. The file also holds helpers that other creating operations reuse: status
 * validation, prepending the configured identity to the assignees, and the undo that deletes a
 * created file.
 */
#include "ops/tasks/task_create.h"

#include "fs/path_text.h"
#include "fs/paths.h"
#include "fs/remove.h"
#include "fs/store.h"
#include "json/schema.h"
#include "ops/audit.h"
#include "ops/context.h"
#include "ops/params_hash.h"
#include "ops/tasks/new_task_id.h"
#include "ops/undo_records.h"
#include "parser/reader.h"
#include "parser/task_writer.h"
#include "project/project.h"
#include "settings/settings.h"

namespace vostrel::ops::tasks {

namespace {

using json::Default;
using json::Kind;
using parser::id::entity_id_type;
using parser::task::task_priority_type;
using parser::task::task_status_type;

// The description attached to the assign_me field in the generated input schema.
constexpr const char* kAssignMeDescription =
    "When `true`, the running app's identity (from `~/.config/vostrel/settings.json`)\n"
    "is prepended to `assignees`. Pure no-op when no identity is configured.";

}  // namespace

const json::BoundRecord<TaskCreateInput>& bound_record(std::type_identity<TaskCreateInput>) {
  using In = TaskCreateInput;
  // Built once on the first call. Each optional field defaults to null, each list to an empty
  // array, assign_me to false and body to the empty string; title is the only field without a
  // default.
  static const auto r =
      json::BoundRecord<In>("TaskCreateInput")
          .field("title", &In::title, Kind::string())
          .field("description", &In::description, Kind::optional(Kind::string()), Default(nullptr))
          .field("status", &In::status, Kind::optional(Kind::ref(task_status_type())), Default(nullptr))
          .field("priority", &In::priority, Kind::optional(Kind::ref(task_priority_type())), Default(nullptr))
          .field("story_points", &In::story_points, Kind::optional(Kind::u32()), Default(nullptr))
          .field("parent_id", &In::parent_id, Kind::optional(Kind::ref(entity_id_type())), Default(nullptr))
          .field("due", &In::due, Kind::optional(Kind::date()), Default(nullptr))
          .field("start_date", &In::start_date, Kind::optional(Kind::date()), Default(nullptr))
          .field("estimated_completion", &In::estimated_completion, Kind::optional(Kind::date()),
                 Default(nullptr))
          .field("tags", &In::tags, Kind::list(Kind::string()), Default(nlohmann::json::array()))
          .field("assignees", &In::assignees, Kind::list(Kind::string()), Default(nlohmann::json::array()))
          .field("assign_me", &In::assign_me, Kind::boolean(), Default(false), kAssignMeDescription)
          .field("depends_on", &In::depends_on, Kind::list(Kind::string()), Default(nlohmann::json::array()))
          .field("sprint", &In::sprint, Kind::optional(Kind::string()), Default(nullptr))
          .field("epic", &In::epic, Kind::optional(Kind::string()), Default(nullptr))
          .field("body", &In::body, Kind::string(), Default(""));
  return r;
}

const json::BoundRecord<TaskCreateOutput>& bound_record(std::type_identity<TaskCreateOutput>) {
  static const auto r = json::BoundRecord<TaskCreateOutput>("TaskCreateOutput")
                            .field("id", &TaskCreateOutput::id, Kind::string())
                            .field("path", &TaskCreateOutput::path, Kind::string());
  return r;
}

Status validate_task_status(const std::filesystem::path& root, const std::optional<std::string>& status) {
  if (!status) return {};
  auto project = project::Project::load(root);
  if (!project) return fail(project.error());
  // Membership is an exact string match against the loaded workflow's status ids.
  if (project->valid_status_ids().contains(*status)) return {};
  return fail(
      VostrelError::internal("unknown status `" + *status + "` \u2014 it is not in this project's workflow"));
}

void prepend_identity(std::vector<std::string>& assignees) {
  auto loaded = settings::load();
  // When the settings cannot be loaded or no identity is set, the list is left as it is, as if
  // assign_me were false.
  if (!loaded || !loaded->me) return;
  const std::string& me = loaded->me->id;
  // With assignees ["u1"] and identity "u1" nothing changes; with identity "u2" the list becomes
  // ["u2", "u1"].
  for (const auto& assignee : assignees) {
    if (assignee == me) return;
  }
  assignees.insert(assignees.begin(), me);
}

parser::task::TaskFile build_task_from_input(const TaskCreateInput& input, const parser::id::EntityId& id) {
  // One reading of the clock feeds both created_at and updated_at, so the two are equal.
  const auto now = timestamp::now();
  std::vector<std::string> assignees = input.assignees;
  if (input.assign_me) prepend_identity(assignees);

  parser::task::TaskMetadata m(id, input.title);
  m.description = input.description;
  // Absent status and priority keep the defaults from the TaskMetadata constructor.
  if (input.status) m.status.slug = *input.status;
  if (input.priority) m.priority = *input.priority;
  m.story_points = input.story_points;
  m.parent_id = input.parent_id;
  m.due = input.due;
  m.start_date = input.start_date;
  m.estimated_completion = input.estimated_completion;
  m.tags = input.tags;
  m.assignees = std::move(assignees);
  m.depends_on = input.depends_on;
  m.sprint = input.sprint;
  m.epic = input.epic;
  m.created_at = now;
  m.updated_at = now;
  return parser::task::TaskFile{std::move(m), input.body};
}

Status undo_created_file(const std::filesystem::path& root, UndoFolder folder, std::string_view undo_data) {
  auto record = read_undo<UndoCreate>(undo_data);
  if (!record) return fail(record.error());
  auto path = guard_undo_path(root, folder, record->path);
  if (!path) return fail(path.error());
  // The guarded path is the one removed, so only a file inside the given folder can be deleted.
  return fs::remove_if_present(*path, record->path);
}

nlohmann::json TaskCreateOp::input_schema() const {
  return json::schema_document(json::record_of<TaskCreateInput>());
}

nlohmann::json TaskCreateOp::output_schema() const {
  return json::schema_document(json::record_of<TaskCreateOutput>());
}

Result<nlohmann::json> TaskCreateOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                             AuditWriter& audit) const {
  auto in = json::decode_input<TaskCreateInput>(input);
  if (!in) return fail(in.error());
  const auto& root = ctx.project.root;
  // The status is checked before allocation, so a rejected status does not raise the id counter.
  if (auto valid = validate_task_status(root, in->status); !valid) return fail(valid.error());

  auto allocation = allocate_task_id(ctx);
  if (!allocation) return fail(allocation.error());
  const auto& id = allocation->id;
  // The task is built here with its own clock reading, so its timestamps differ from those shown
  // by an earlier preview.
  auto written = fs::write_task(root, build_task_from_input(*in, id));
  if (!written) return fail(written.error());
  // Indexing comes before the audit record; an index error returns before any undo data is stored.
  if (auto indexed = ctx.indexer.upsert_task_path(ctx.project, *written); !indexed) {
    return fail(indexed.error());
  }

  const std::string path_text = fs::path_text(*written);
  // The undo data is only the written path, which undo removes.
  auto entry = audit::AuditEntry::make("task.create", ctx.actor, audit::params_hash(input), {path_text},
                                       write_undo(UndoCreate{path_text}));
  if (auto recorded = audit.record(std::move(entry)); !recorded) return fail(recorded.error());
  return json::encode(TaskCreateOutput{id.str(), path_text});
}

Result<preview::OperationPreview> TaskCreateOp::preview(const context::OperationContext& ctx,
                                                        nlohmann::json input) const {
  auto in = json::decode_input<TaskCreateInput>(input);
  if (!in) return fail(in.error());
  const auto& root = ctx.project.root;
  if (auto valid = validate_task_status(root, in->status); !valid) return fail(valid.error());

  // Nothing is reserved, so the preview shows the id execute would take at this moment.
  auto allocation = peek_task_id(ctx);
  if (!allocation) return fail(allocation.error());
  const auto& id = allocation->id;
  auto path = fs::paths::task_path(root, id);
  if (!path) return fail(path.error());
  preview::PreviewChange change;
  change.path = fs::path_text(*path);
  change.kind = preview::PreviewKind::Create;
  // The preview's after text is the serialized task built with the current time.
  change.after = parser::task::serialize_taskfile(build_task_from_input(*in, id));
  return preview::OperationPreview{{std::move(change)}};
}

Status TaskCreateOp::undo(const context::OperationContext& ctx, std::string_view undo_data) const {
  // Passing Tasks confines the recorded path to the tasks folder before anything is removed.
  return undo_created_file(ctx.project.root, UndoFolder::Tasks, undo_data);
}

}  // namespace vostrel::ops::tasks
