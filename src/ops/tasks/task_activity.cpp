#include "ops/tasks/task_activity.h"

#include <algorithm>
#include <vector>

#include "json/schema.h"
#include "ops/history.h"
#include "ops/tasks/activity_item.h"
#include "ops/tasks/comment_common.h"
#include "ops/tasks/task_file.h"
#include "timestamp/timestamp.h"

namespace vostrel::ops::tasks {

namespace {

constexpr std::uint64_t kDefaultLimit = 100;
constexpr std::uint64_t kMaxLimit = 1000;

}  // namespace

const json::BoundRecord<TaskActivityInput>& bound_record(std::type_identity<TaskActivityInput>) {
  using R = TaskActivityInput;
  static const auto r =
      json::BoundRecord<R>("TaskActivityInput")
          .field("task_id", &R::task_id, json::Kind::string())
          .field("limit", &R::limit, json::Kind::optional(json::Kind::usize()), json::Default(nullptr))
          .field("offset", &R::offset, json::Kind::optional(json::Kind::usize()), json::Default(nullptr));
  return r;
}

nlohmann::json TaskActivityOp::input_schema() const {
  return json::schema_document(json::record_of<TaskActivityInput>());
}

nlohmann::json TaskActivityOp::output_schema() const {
  return json::list_schema_document(activity_item_type());
}

Result<nlohmann::json> TaskActivityOp::execute(const context::OperationContext& ctx,
                                               nlohmann::json input, AuditWriter&) const {
  auto in = json::decode_input<TaskActivityInput>(input);
  if (!in) return fail(in.error());
  auto id = parser::id::EntityId::parse(in->task_id);
  if (!id) return fail(id.error());
  auto task = load_task_file(ctx.project.root, *id);
  if (!task) return fail(task.error());
  auto changes = history::field_history(ctx, task->file.metadata, task->path);
  if (!changes) return fail(changes.error());
  auto sidecar = load_sidecar(ctx, in->task_id, /*with_raw=*/false);
  if (!sidecar) return fail(sidecar.error());

  std::vector<ActivityItem> items;
  items.reserve(changes->size() + sidecar->comments.size());
  for (auto& change : *changes) {
    items.emplace_back(ChangeActivity{std::move(change.audit_id), std::move(change.op_name),
                                      std::move(change.actor), std::move(change.timestamp),
                                      std::move(change.fields_changed), std::move(change.diffs),
                                      std::nullopt, std::nullopt});
  }
  for (auto& comment : sidecar->comments) {
    std::optional<std::string> updated;
    if (comment.updated_at) updated = timestamp::format_index(*comment.updated_at);
    items.emplace_back(CommentActivity{uuid::to_string(comment.id), std::move(comment.author),
                                       std::move(comment.body),
                                       timestamp::format_index(comment.created_at),
                                       std::move(updated), std::nullopt, std::nullopt});
  }
  // Form "+00:00" texts order as times do, also a whole second against a
  // fraction within it ('+' sorts before '.').
  std::stable_sort(items.begin(), items.end(), [](const ActivityItem& a, const ActivityItem& b) {
    return activity_timestamp(a) > activity_timestamp(b);
  });

  const std::uint64_t limit = std::min(in->limit.value_or(kDefaultLimit), kMaxLimit);
  const std::uint64_t skip = std::min<std::uint64_t>(in->offset.value_or(0), items.size());
  const std::uint64_t take = std::min<std::uint64_t>(limit, items.size() - skip);
  nlohmann::json out = nlohmann::json::array();
  for (std::uint64_t i = skip; i < skip + take; ++i) out.push_back(to_json(items[i]));
  return out;
}

}  // namespace vostrel::ops::tasks
