#include "ops/planning/epic_activity.h"

#include <vector>

#include "index/sqlite.h"
#include "json/schema.h"
#include "ops/activity.h"
#include "ops/context.h"
#include "ops/history.h"
#include "ops/planning/planning_files.h"
#include "ops/tasks/comment_common.h"
#include "ops/tasks/task_file.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using Input = EpicActivityInput;

// Tasks whose history and comments join the feed, at most.
constexpr std::size_t kMaxTasks = 200;

bool is_epic_change(const std::string& op_name) {
  return op_name == "epic.create" || op_name == "epic.update" || op_name == "epic.delete";
}

// The first kMaxTasks valid task ids whose `epic` is exactly `name`, in path
// order. Holds the index mutex for the query only.
Result<std::vector<parser::id::EntityId>> linked_tasks(const index::indexer::Indexer& indexer,
                                                       const std::string& name) {
  auto conn = indexer.lock();
  if (!conn) return fail(VostrelError::internal("index mutex poisoned"));
  auto stmt = conn->db().prepare("SELECT id FROM tasks WHERE epic = ?1 ORDER BY path");
  if (!stmt) return fail(VostrelError::internal("prepare epic task query: " + stmt.error().text()));
  stmt->bind_text(1, name);
  std::vector<parser::id::EntityId> ids;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(VostrelError::internal("read row: " + row.error().text()));
    if (!*row || ids.size() == kMaxTasks) break;
    // Rows that are no valid identifier are not tasks this feed can read.
    if (auto id = parser::id::EntityId::parse(stmt->column_text(0))) ids.push_back(std::move(*id));
  }
  return ids;
}

// The linked tasks' files, their changes and comments, in the order of
// `ids`; a task whose file is gone or does not parse adds nothing. The
// histories are read together, in one period of the index mutex.
Status add_tasks(const context::OperationContext& ctx,
                 const std::vector<parser::id::EntityId>& ids, activity::Feed& feed) {
  std::vector<const parser::id::EntityId*> read;
  std::vector<std::string> titles;
  std::vector<history::FieldHistory::Source> sources;
  for (const auto& id : ids) {
    auto task = tasks::load_task_file(ctx.project.root, id);
    if (!task) continue;
    read.push_back(&id);
    titles.push_back(task->file.metadata.title);
    sources.push_back({std::move(task->file.metadata), std::move(task->path)});
  }
  auto histories = history::FieldHistory::load_all(ctx, std::move(sources));
  if (!histories) return fail(histories.error());
  for (std::size_t i = 0; i < read.size(); ++i) {
    const std::string& id = read[i]->str();
    auto sidecar = tasks::load_sidecar(ctx, id, /*with_raw=*/false);
    if (!sidecar) return fail(sidecar.error());
    feed.add_task(std::move((*histories)[i]), std::move(sidecar->comments),
                  activity::TaskLabel{id, std::move(titles[i])});
  }
  return {};
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r =
      json::BoundRecord<Input>("EpicActivityInput")
          .field("epic_id", &Input::epic_id, Kind::string())
          .field("limit", &Input::limit, Kind::optional(Kind::usize()), Default(nullptr))
          .field("offset", &Input::offset, Kind::optional(Kind::usize()), Default(nullptr));
  return r;
}

nlohmann::json EpicActivityOp::input_schema() const {
  return json::schema_document(json::record_of<Input>());
}

nlohmann::json EpicActivityOp::output_schema() const {
  return json::list_schema_document(activity::activity_item_type());
}

Result<nlohmann::json> EpicActivityOp::execute(const context::OperationContext& ctx,
                                               nlohmann::json input, AuditWriter&) const {
  auto in = json::decode_input<Input>(input);
  if (!in) return fail(in.error());
  auto epic = load_file<parser::epic::EpicFile>(ctx.project.root, in->epic_id);
  if (!epic) return fail(epic.error());
  const std::string& name = epic->file.metadata.name;

  // Only entries naming exactly this file count (not EPIC-001.md for
  // epic-001.md).
  auto entries = history::list_for_path(ctx.indexer, epic->source.path);
  if (!entries) return fail(entries.error());
  activity::Feed feed;
  for (auto& entry : *entries) {
    if (!is_epic_change(entry.op_name)) continue;
    feed.add(activity::EpicChangeActivity{std::move(entry.id), std::move(entry.op_name),
                                          std::move(entry.actor), std::move(entry.timestamp)});
  }

  auto ids = linked_tasks(ctx.indexer, name);
  if (!ids) return fail(ids.error());
  if (auto added = add_tasks(ctx, *ids, feed); !added) return fail(added.error());
  return feed.newest_first_page(in->offset, in->limit);
}

}  // namespace vostrel::ops::planning
