#include "ops/planning/epic_activity.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "comments/sidecar.h"
#include "index/ordered_pool.h"
#include "index/planning_queries.h"
#include "json/schema.h"
#include "ops/activity.h"
#include "ops/context.h"
#include "ops/history.h"
#include "ops/planning/planning_files.h"
#include "ops/tasks/task_file.h"

namespace vostrel::ops::planning {

namespace {

using json::Default;
using json::Kind;
using Input = EpicActivityInput;

// Tasks whose history and comments join the feed, at most.
constexpr std::size_t kMaxTasks = 200;
// Reader threads, at most, and the linked tasks it takes to start each one.
constexpr std::size_t kMaxReaders = 4;
constexpr std::size_t kTasksPerReader = 16;

bool is_epic_change(const std::string& op_name) {
  return op_name == "epic.create" || op_name == "epic.update" || op_name == "epic.delete";
}

// The first kMaxTasks valid task ids whose `epic` is exactly `name`, in path
// order. Holds the index mutex for the query only.
Result<std::vector<parser::id::EntityId>> linked_tasks(const index::indexer::Indexer& indexer,
                                                       const std::string& name) {
  auto conn = indexer.lock();
  if (!conn) return fail(VostrelError::internal("index mutex poisoned"));
  return index::planning_queries::epic_task_ids(conn->db(), name, kMaxTasks);
}

// One linked task as read from disk: its file and its comments, or nothing
// when the file is gone or does not parse.
struct ReadTask {
  std::optional<tasks::LoadedTask> task;
  Result<std::vector<comments::Comment>> comments = std::vector<comments::Comment>{};
};

// Most of a feed's time is reading and parsing the linked files, which
// depend on nothing but the disk: a few threads read them ahead.
std::size_t reader_threads(std::size_t tasks) {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 0 : std::min<std::size_t>({kMaxReaders, cores, tasks / kTasksPerReader});
}

// The linked tasks' files, their changes and comments, in the order of
// `ids`; a task whose file is gone or does not parse adds nothing. The
// histories are read together, in one period of the index mutex.
Status add_tasks(const context::OperationContext& ctx, const std::vector<parser::id::EntityId>& ids,
                 activity::Feed& feed) {
  // What the feed takes of each task read, besides its history.
  struct Linked {
    activity::TaskLabel label;
    std::vector<comments::Comment> comments;
  };
  std::vector<Linked> linked;
  std::vector<history::FieldHistory::Source> sources;
  std::optional<VostrelError> failure;
  const std::function<ReadTask(std::size_t)> read_task = [&](std::size_t i) {
    ReadTask out;
    auto task = tasks::load_task_file(ctx, ids[i]);
    if (!task) return out;
    out.task = std::move(*task);
    out.comments = comments::read_all(ctx.project.root, ids[i]);
    return out;
  };
  const std::function<bool(std::size_t, ReadTask&)> keep = [&](std::size_t i, ReadTask& file) {
    if (!file.task) return true;
    if (!file.comments) {
      failure = std::move(file.comments.error());
      return false;
    }
    linked.push_back({{ids[i].str(), file.task->file.metadata.title}, std::move(*file.comments)});
    sources.push_back({std::move(file.task->file.metadata), std::move(file.task->path)});
    return true;
  };
  Status run = index::ordered_pool::for_each_ordered(ids.size(), reader_threads(ids.size()), ids.size(),
                                                     read_task, keep);
  if (failure) return fail(std::move(*failure));
  if (!run) return run;

  auto histories = history::FieldHistory::load_all(ctx, std::move(sources));
  if (!histories) return fail(histories.error());
  for (std::size_t i = 0; i < linked.size(); ++i) {
    feed.add_task(std::move((*histories)[i]), std::move(linked[i].comments), std::move(linked[i].label));
  }
  return {};
}

}  // namespace

const json::BoundRecord<Input>& bound_record(std::type_identity<Input>) {
  static const auto r = json::BoundRecord<Input>("EpicActivityInput")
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

Result<nlohmann::json> EpicActivityOp::execute(const context::OperationContext& ctx, nlohmann::json input,
                                               AuditWriter&) const {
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
